// The search for one byte that both page readers use. The stretches they
// search are mostly short, so an inline vector search costs less than a
// library call with its setup.
#ifndef LINK_EXTRACTOR_BYTE_SEARCH_H_
#define LINK_EXTRACTOR_BYTE_SEARCH_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parn {

// The first `byte` in [from, end), or end when there is none.
inline const char* find_byte(const char* from, const char* end, char byte) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_set1_epi8(byte);
  for (; end - from >= 16; from += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    if (const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(here, bytes))) {
      return from + __builtin_ctz(static_cast<unsigned>(bits));
    }
  }
#endif
  while (from < end && *from != byte) ++from;
  return from;
}

}  // namespace parn

#endif  // LINK_EXTRACTOR_BYTE_SEARCH_H_
