// The bits of an anchor's bytes and the control bytes, every twin against
// the plain one.
#include "link_extractor/anchor_bits.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "link_extractor/anchor_bits_internal.h"

namespace {

bool same(const parn::AnchorBits& a, const parn::AnchorBits& b) {
  return a.double_quotes == b.double_quotes && a.opens == b.opens && a.closes == b.closes &&
         a.capital_as == b.capital_as && a.controls == b.controls;
}

TEST(AnchorBits, EveryVersionAgreesWithThePlainOne) {
  // The explicit length of 10 keeps the NUL and what follows it in the string. 0x1f and the space
  // stand on either side of the control limit, and 0x80 and 0xff, negative where char is signed,
  // must not count as controls.
  const std::string alphabet("xA<>\"\x1f \0\x80\xff", 10);
  // The fixed seed repeats the same blocks on each run, so the round number in a failure message
  // is enough to find its bytes again.
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(64, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    const parn::AnchorBits plain = parn::anchor_bits_scalar(bytes.data());
    EXPECT_TRUE(same(plain, parn::anchor_bits(bytes.data()))) << "chosen, round " << round;
#if defined(__SSE2__)
    EXPECT_TRUE(same(plain, parn::anchor_bits_sse2(bytes.data()))) << "sse2, round " << round;
#endif
#if defined(UTIL_HAS_AVX2)
    // Being compiled in does not mean the processor can run it: without this check the AVX2
    // instructions could stop the test on an older machine.
    if (util::runs_avx2()) {
      EXPECT_TRUE(same(plain, parn::anchor_bits_avx2(bytes.data()))) << "avx2, round " << round;
    }
#endif
  }
}

// Each byte the plain twin marks, at the first, a middle and the last place.
TEST(AnchorBits, PlainTwinSaysWhatItFinds) {
  const struct {
    char byte;
    std::uint64_t parn::AnchorBits::*field;
  } cases[] = {
      {'"', &parn::AnchorBits::double_quotes}, {'<', &parn::AnchorBits::opens},
      {'>', &parn::AnchorBits::closes},        {'A', &parn::AnchorBits::capital_as},
      {'\0', &parn::AnchorBits::controls},     {'\x1f', &parn::AnchorBits::controls},
  };
  for (const auto& c : cases) {
    // Places 37 and 63 lie past bit 31, so a mask shifted or widened as 32 bits would fail here.
    for (const int at : {0, 37, 63}) {
      std::string bytes(64, 'a');
      bytes[at] = c.byte;
      const parn::AnchorBits bits = parn::anchor_bits_scalar(bytes.data());
      EXPECT_EQ(std::uint64_t{1} << at, bits.*c.field) << int{c.byte} << " at " << at;
      // The filler "a" must set no bit in any field, so the five fields joined still hold the one
      // bit.
      const std::uint64_t all = bits.double_quotes | bits.opens | bits.closes | bits.capital_as | bits.controls;
      EXPECT_EQ(std::uint64_t{1} << at, all) << int{c.byte} << " at " << at << ": no other bit";
    }
  }
  EXPECT_EQ(0u, parn::anchor_bits_scalar(std::string(64, ' ').data()).controls) << "a space is no control";
  EXPECT_EQ(0u, parn::anchor_bits_scalar(std::string(64, 'a').data()).capital_as) << "only a capital A";
}

}  // namespace
