// The byte searches of the page readers. The stretches they
// search are mostly short, so an inline vector search costs less than a
// library call with its setup.
#ifndef LINK_EXTRACTOR_BYTE_SEARCH_H_
#define LINK_EXTRACTOR_BYTE_SEARCH_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parn {

#if defined(__SSE2__)
// A bit for each of the 16 bytes from `at` that equals its byte of `bytes`.
inline unsigned equal_bits(const char* at, __m128i bytes) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, bytes)));
}
#endif

// The first `byte` in [from, end), or end when there is none.
inline const char* find_byte(const char* from, const char* end, char byte) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_set1_epi8(byte);
  for (; end - from >= 16; from += 16) {
    if (const unsigned bits = equal_bits(from, bytes)) return from + __builtin_ctz(bits);
  }
#endif
  while (from < end && *from != byte) ++from;
  return from;
}

// The first of the bytes `a`, `b` and `c` in [from, end), or end when there
// is none. The last 16 bytes are taken in one load, over bytes already
// looked at, rather than one at a time.
inline const char* find_any(const char* from, const char* end, char a, char b, char c) {
#if defined(__SSE2__)
  if (end - from >= 16) {
    const __m128i as = _mm_set1_epi8(a);
    const __m128i bs = _mm_set1_epi8(b);
    const __m128i cs = _mm_set1_epi8(c);
    const auto hits = [&](const char* at) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(here, as), _mm_cmpeq_epi8(here, bs)), _mm_cmpeq_epi8(here, cs))));
    };
    for (; end - from > 16; from += 16) {
      if (const unsigned bits = hits(from)) return from + __builtin_ctz(bits);
    }
    from = end - 16;
    const unsigned bits = hits(from);
    return bits ? from + __builtin_ctz(bits) : end;
  }
#endif
  while (from < end && *from != a && *from != b && *from != c) ++from;
  return from;
}

}  // namespace parn

#endif  // LINK_EXTRACTOR_BYTE_SEARCH_H_
