// Every version of each byte search against its plain twin, on the same
// rows: random bytes drawn from the few that matter, at every length and
// every start within a vector's width, so that each width's tail is met.
#include "util/byte_search.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Version {
  const char* name;
  util::FindStop find_stop;
  bool runs;
};

std::vector<Version> find_stop_versions() {
  std::vector<Version> versions = {{"sse2", util::find_stop_sse2, true}};
#if defined(UTIL_HAS_AVX2)
  versions.push_back({"avx2", util::find_stop_avx2, __builtin_cpu_supports("avx2") != 0});
#endif
  return versions;
}

std::string random_bytes(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::string bytes(length, ' ');
  for (char& c : bytes) c = alphabet[random() % alphabet.size()];
  return bytes;
}

TEST(FindStop, EveryVersionAgreesWithThePlainOne) {
  const util::StopBytes stop = {'<', 'A', 'H', '\r', '\x1a'};
  std::mt19937 random(2026);
  for (const Version& version : find_stop_versions()) {
    if (!version.runs) continue;
    for (std::size_t length = 0; length < 100; ++length) {
      for (int round = 0; round < 20; ++round) {
        // Mostly plain bytes, so that stops fall at every place.
        const std::string alphabet = round % 2 ? "xxxxxxxxxxxx<AH\r\n\x1a" : "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx<A";
        const std::string bytes = random_bytes(random, length, alphabet);
        for (std::size_t start = 0; start <= std::min<std::size_t>(length, 33); ++start) {
          const char* p = bytes.data() + start;
          const char* end = bytes.data() + bytes.size();
          EXPECT_EQ(util::find_stop_scalar(p, end, stop) - p, version.find_stop(p, end, stop) - p)
              << version.name << ": length " << length << ", start " << start;
        }
      }
    }
  }
}

TEST(FindStop, ChosenVersionRuns) {
  const util::StopBytes stop = {'<', 'A', 'H', '\r', '\x1a'};
  const std::string bytes = std::string(70, 'x') + "<H" + std::string(70, 'x');
  EXPECT_EQ(70, util::choose_find_stop()(bytes.data(), bytes.data() + bytes.size(), stop) - bytes.data());
}

TEST(FindLast, AgreesWithThePlainOne) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 80; ++length) {
    for (int round = 0; round < 30; ++round) {
      const std::string bytes = random_bytes(random, length, round % 3 ? "xxxxxxxxxxxxxxx\n" : "x");
      for (std::size_t end = 0; end <= length; ++end) {
        const char* begin = bytes.data();
        EXPECT_EQ(util::find_last_scalar(begin, begin + end, '\n'),
                  util::find_last(begin, begin + end, '\n'))
            << "length " << length << ", end " << end;
      }
    }
  }
}

// The control bytes of 64 bytes, every version against the plain one, on
// bytes drawn from every value and from those at the edges of the range.
TEST(ControlBits, EveryVersionAgreesWithThePlainOne) {
  std::string every_byte(256, '\0');
  for (int i = 0; i < 256; ++i) every_byte[i] = static_cast<char>(i);
  const std::string edges("\x00\x1f\x20\x7f\x80\xff\t\n\ra", 10);
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = random_bytes(random, 64, round % 2 ? edges : every_byte);
    const std::uint64_t plain = util::control_bits_scalar(bytes.data());
    EXPECT_EQ(plain, util::control_bits(bytes.data())) << "sse2, round " << round;
#if defined(UTIL_HAS_AVX2)
    if (util::runs_avx2()) {
      EXPECT_EQ(plain, util::control_bits_avx2(bytes.data())) << "avx2, round " << round;
    }
#endif
  }
}

// The bits of pairs, stops, newlines and NULs, every version against the
// plain one; the byte after the 64 counts for the last.
TEST(PairBits, EveryVersionAgreesWithThePlainOne) {
  const util::StopBytes stop = {'<', 'A', 'H', '\r', '\x1a'};
  const std::string alphabet("xx<AH\r\n\x1a\0", 9);
  std::mt19937 random(12);
  const auto same = [](const util::PairBits& a, const util::PairBits& b) {
    return a.newlines == b.newlines && a.pairs == b.pairs && a.stops == b.stops && a.nuls == b.nuls;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = random_bytes(random, 65, alphabet);
    const util::PairBits plain = util::pair_bits_scalar(bytes.data(), stop);
    EXPECT_TRUE(same(plain, util::pair_bits(bytes.data(), stop))) << "sse2, round " << round;
#if defined(UTIL_HAS_AVX2)
    if (util::runs_avx2()) {
      EXPECT_TRUE(same(plain, util::pair_bits_avx2(bytes.data(), stop))) << "avx2, round " << round;
    }
#endif
  }
}

}  // namespace
