// The searches for the lines with a pair: every twin against the plain one,
// on rows of the few bytes that matter, searched from every start within a
// vector's width, each copied to a block of its own size so that a read past
// its end is a fault to the sanitizers.
#include "text_stream/pair_search_internal.h"

#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "util/vector_build.h"

namespace {

constexpr dos::StopBytes kStop = {.lead = '<', .first = 'A', .second = 'H', .cr = '\r', .ctrl_z = '\x1a'};

std::string random_bytes(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::string bytes(length, ' ');
  for (char& c : bytes) c = alphabet[random() % alphabet.size()];
  return bytes;
}

TEST(FindStop, EveryVersionAgreesWithThePlainOne) {
  const struct {
    const char* name;
    dos::FindStop find_stop;
  } versions[] = {
      {"the SSE2 build's", dos::kFindStopSse2},
      {"the AVX2 build's", util::runs_avx2() ? dos::kFindStopAvx2 : nullptr},
  };
  std::mt19937 random(2026);
  for (const auto& version : versions) {
    if (!version.find_stop) continue;
    for (std::size_t length = 0; length <= 100; ++length) {
      for (int round = 0; round < 40; ++round) {
        const std::string row =
            round == 0 ? std::string(length, 'x') : random_bytes(random, length, round % 2 ? "xxxx<AH\r\n\x1a" : "xxxxxxxx<A");
        const std::unique_ptr<char[]> block(new char[row.size() + 1]);
        std::copy(row.begin(), row.end(), block.get());
        const char* const end = block.get() + row.size();
        for (const char* from = block.get(); from <= end && from - block.get() <= 33; ++from) {
          ASSERT_EQ(dos::find_stop_scalar(from, end, kStop) - from, version.find_stop(from, end, kStop) - from)
              << version.name << ": row \"" << row << "\", start " << from - block.get();
        }
      }
    }
  }
}

// What each stop is, and that the last byte is never judged.
TEST(FindStop, PlainTwinSaysWhatItFinds) {
  const struct {
    std::string bytes;
    std::ptrdiff_t at;  // -1: none, the end
  } cases[] = {
      {"xx<Ax", 2},  {"xx<Hx", 2},      {"xx<Bx", -1}, {"x\r\nx<A", 4}, {"x\rx", 1},
      {"x\x1ay", 1}, {"x\x1a", -1},      {"xx<A", 2},       {"xxx<", -1},  {"xx\r", -1},    {"<\r\nA", -1},
      {"", -1},      {"a\x1a\x1a", 1},
  };
  for (const auto& c : cases) {
    const char* const from = c.bytes.data();
    const char* const end = from + c.bytes.size();
    EXPECT_EQ(c.at < 0 ? end : from + c.at, dos::find_stop_scalar(from, end, kStop)) << c.bytes;
  }
}

// The bits of pairs, stops, newlines and NULs, every version against the
// plain one; the byte after the 64 counts for the last.
TEST(PairBits, EveryVersionAgreesWithThePlainOne) {
  const std::string alphabet("xx<AH\r\n\x1a\0", 9);
  std::mt19937 random(12);
  const auto same = [](const dos::PairBits& a, const dos::PairBits& b) {
    return a.newlines == b.newlines && a.pairs == b.pairs && a.stops == b.stops && a.nuls == b.nuls;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = random_bytes(random, 65, alphabet);
    const dos::PairBits plain = dos::pair_bits_scalar(bytes.data(), kStop);
    EXPECT_TRUE(same(plain, dos::pair_bits(bytes.data(), kStop))) << "chosen, round " << round;
#if defined(__SSE2__)
    EXPECT_TRUE(same(plain, dos::pair_bits_sse2(bytes.data(), kStop))) << "sse2, round " << round;
#endif
#if defined(UTIL_HAS_AVX2)
    if (util::runs_avx2()) {
      EXPECT_TRUE(same(plain, dos::pair_bits_avx2(bytes.data(), kStop))) << "avx2, round " << round;
    }
#endif
  }
}

// Each bit of the plain twin, at the first and the last place, the byte
// after the last judged.
TEST(PairBits, PlainTwinSaysWhatItFinds) {
  const struct {
    std::string bytes;  // at the place, then 'x' to byte 65
    std::uint64_t dos::PairBits::*field;
  } cases[] = {
      {"\n", &dos::PairBits::newlines}, {"<A", &dos::PairBits::pairs},       {"<H", &dos::PairBits::pairs},
      {"\r", &dos::PairBits::stops},    {"\x1a", &dos::PairBits::stops},     {std::string(1, '\0'), &dos::PairBits::nuls},
  };
  for (const auto& c : cases) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{63}}) {
      std::string bytes(65, 'x');
      bytes.replace(at, c.bytes.size(), c.bytes);
      bytes.resize(65, 'x');
      const dos::PairBits bits = dos::pair_bits_scalar(bytes.data(), kStop);
      EXPECT_EQ(std::uint64_t{1} << at, bits.*c.field) << "at " << at;
      EXPECT_EQ(std::uint64_t{1} << at, bits.newlines | bits.pairs | bits.stops | bits.nuls) << "at " << at;
    }
  }
  std::string cr_lf(65, 'x');
  cr_lf[63] = '\r';
  cr_lf[64] = '\n';
  EXPECT_EQ(0u, dos::pair_bits_scalar(cr_lf.data(), kStop).stops) << "a CR that an LF follows";
}

}  // namespace
