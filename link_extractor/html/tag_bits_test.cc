// The bits of "<", ">" and quotes, every twin against the plain one.
#include "link_extractor/html/tag_bits.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "link_extractor/html/tag_bits_internal.h"

namespace {

// Checks 64-byte blocks in which byte i answers to bit i of three masks. Random blocks take the
// scalar masks as the reference for the other versions; the second test holds that reference to
// known bits, since agreement alone would not prove it right.
bool same(const parn::TagBits& a, const parn::TagBits& b) {
  return a.opens == b.opens && a.closes == b.closes && a.quotes == b.quotes;
}

TEST(TagBits, EveryVersionAgreesWithThePlainOne) {
  // The explicit 10 keeps the NUL and the byte after it, where a plain C string would end.
  const std::string alphabet("x<>\"'<>=\0\x80", 10);
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(64, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    const parn::TagBits plain = parn::tag_bits_scalar(bytes.data());
    EXPECT_TRUE(same(plain, parn::tag_bits(bytes.data()))) << "chosen, round " << round;
#if defined(__SSE2__)
    EXPECT_TRUE(same(plain, parn::tag_bits_sse2(bytes.data()))) << "sse2, round " << round;
#endif
#if defined(UTIL_HAS_AVX2)
    // A build with the AVX2 twin may still run on a CPU without it.
    if (util::runs_avx2()) {
      EXPECT_TRUE(same(plain, parn::tag_bits_avx2(bytes.data()))) << "avx2, round " << round;
    }
#endif
  }
}

// Each byte the plain twin marks, at the first, a middle and the last place.
TEST(TagBits, PlainTwinSaysWhatItFinds) {
  const struct {
    char byte;
    std::uint64_t parn::TagBits::*field;
  } cases[] = {
      {'<', &parn::TagBits::opens},
      {'>', &parn::TagBits::closes},
      {'"', &parn::TagBits::quotes},
      {'\'', &parn::TagBits::quotes},
  };
  for (const auto& c : cases) {
    for (const int at : {0, 37, 63}) {
      std::string bytes(64, '=');
      bytes[at] = c.byte;
      const parn::TagBits bits = parn::tag_bits_scalar(bytes.data());
      // The one is 64 bits wide because place 63 would overflow an int.
      EXPECT_EQ(std::uint64_t{1} << at, bits.*c.field) << c.byte << " at " << at;
      // Joining the masks exposes a bit set in any field by the 63 "=" around the byte.
      EXPECT_EQ(std::uint64_t{1} << at, bits.opens | bits.closes | bits.quotes) << c.byte << " at " << at;
    }
  }
}

}  // namespace
