// The twins of anchor_bits_scalar() (link_extractor/anchor_bits.h), 16 and
// 32 bytes a compare, and anchor_bits(), the one the build's target runs,
// chosen at the end. Included by the loops that scan lines with them.
#ifndef LINK_EXTRACTOR_ANCHOR_BITS_INTERNAL_H_
#define LINK_EXTRACTOR_ANCHOR_BITS_INTERNAL_H_

#include <cstdint>

#include "link_extractor/anchor_bits.h"
#include "util/bits_avx2_internal.h"
#include "util/vector_build.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parn {

#if defined(__SSE2__)
// anchor_bits_scalar(), 16 bytes a compare.
[[gnu::always_inline]] inline AnchorBits anchor_bits_sse2(const char* p) {
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  AnchorBits bits = {};
  for (int i = 0; i < 64; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto equal = [&](char byte) {
      return static_cast<std::uint64_t>(
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(byte)))));
    };
    bits.double_quotes |= equal('"') << i;
    bits.opens |= equal('<') << i;
    bits.closes |= equal('>') << i;
    bits.capital_as |= equal('A') << i;
    bits.controls |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                         _mm_cmpeq_epi8(_mm_min_epu8(here, highest_control), here)))) << i;
  }
  return bits;
}
#endif

#if defined(UTIL_HAS_AVX2)
// anchor_bits_scalar(), 32 bytes a compare, for code built for AVX2.
__attribute__((target("avx2"))) inline AnchorBits anchor_bits_avx2(const char* p) {
  using util::equal_bits_avx2;
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {equal_bits_avx2(low, high, '"'), equal_bits_avx2(low, high, '<'), equal_bits_avx2(low, high, '>'),
          equal_bits_avx2(low, high, 'A'), util::control_bits_avx2(low, high)};
}
#endif

// The twin the build's target runs.
#if defined(__SSE2__)
[[gnu::always_inline]] inline AnchorBits anchor_bits(const char* p) { return anchor_bits_sse2(p); }
#else
inline AnchorBits anchor_bits(const char* p) { return anchor_bits_scalar(p); }
#endif

}  // namespace parn

#endif  // LINK_EXTRACTOR_ANCHOR_BITS_INTERNAL_H_
