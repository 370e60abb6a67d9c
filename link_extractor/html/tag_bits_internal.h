// The twins of tag_bits_scalar() (link_extractor/html/tag_bits.h), 16 and 32
// bytes a compare, and tag_bits(), the one the build's target runs, chosen
// at the end. Included by the tokenizer's loops that pass over text.
#ifndef LINK_EXTRACTOR_HTML_TAG_BITS_INTERNAL_H_
#define LINK_EXTRACTOR_HTML_TAG_BITS_INTERNAL_H_

#include <cstdint>

#include "link_extractor/html/tag_bits.h"
#include "util/bits_avx2_internal.h"
#include "util/vector_build.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parn {

#if defined(__SSE2__)
// tag_bits_scalar(), 16 bytes a compare.
[[gnu::always_inline]] inline TagBits tag_bits_sse2(const char* p) {
  const __m128i opens = _mm_set1_epi8('<');
  const __m128i closes = _mm_set1_epi8('>');
  const __m128i double_quotes = _mm_set1_epi8('"');
  const __m128i single_quotes = _mm_set1_epi8('\'');
  TagBits bits = {};
  for (int i = 0; i < 64; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto mask = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    bits.opens |= mask(_mm_cmpeq_epi8(here, opens)) << i;
    bits.closes |= mask(_mm_cmpeq_epi8(here, closes)) << i;
    bits.quotes |= mask(_mm_or_si128(_mm_cmpeq_epi8(here, double_quotes),
                                     _mm_cmpeq_epi8(here, single_quotes))) << i;
  }
  return bits;
}
#endif

#if defined(UTIL_HAS_AVX2)
// tag_bits_scalar(), 32 bytes a compare, for code built for AVX2.
__attribute__((target("avx2"))) inline TagBits tag_bits_avx2(const char* p) {
  using util::equal_bits_avx2;
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {equal_bits_avx2(low, high, '<'), equal_bits_avx2(low, high, '>'),
          equal_bits_avx2(low, high, '"') | equal_bits_avx2(low, high, '\'')};
}
#endif

// The twin the build's target runs.
#if defined(__SSE2__)
[[gnu::always_inline]] inline TagBits tag_bits(const char* p) { return tag_bits_sse2(p); }
#else
inline TagBits tag_bits(const char* p) { return tag_bits_scalar(p); }
#endif

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_TAG_BITS_INTERNAL_H_
