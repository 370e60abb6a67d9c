// The AVX2 builders of bits of 64 bytes, for the loops built for AVX2 (a
// function with the target attribute "avx2", into which they are inlined):
// each takes the 64 bytes as two halves of 32. Included by the .cc files
// and the internal headers that build such loops; util/vector_build.h says
// whether the compiler knows AVX2 (UTIL_HAS_AVX2).
#ifndef UTIL_BITS_AVX2_INTERNAL_H_
#define UTIL_BITS_AVX2_INTERNAL_H_

#include "util/vector_build.h"

#if defined(UTIL_HAS_AVX2)
#include <immintrin.h>

#include <cstdint>

namespace util {

// The bits of the lanes a compare set in each half.
__attribute__((target("avx2"))) inline std::uint64_t bits_of_halves(__m256i low_half, __m256i high_half) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low_half))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high_half))) << 32;
}

// The bits of the bytes that equal `byte`.
__attribute__((target("avx2"))) inline std::uint64_t equal_bits_avx2(__m256i low, __m256i high, char byte) {
  const __m256i bytes = _mm256_set1_epi8(byte);
  return bits_of_halves(_mm256_cmpeq_epi8(low, bytes), _mm256_cmpeq_epi8(high, bytes));
}

// The bits of the control bytes (below 0x20).
__attribute__((target("avx2"))) inline std::uint64_t control_bits_avx2(__m256i low, __m256i high) {
  const __m256i highest_control = _mm256_set1_epi8(0x1F);
  return bits_of_halves(_mm256_cmpeq_epi8(_mm256_min_epu8(low, highest_control), low),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(high, highest_control), high));
}

// util::control_bits_scalar(), 32 bytes a compare.
__attribute__((target("avx2"))) inline std::uint64_t control_bits_avx2(const char* p) {
  return control_bits_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
}

}  // namespace util

#endif  // UTIL_HAS_AVX2

#endif  // UTIL_BITS_AVX2_INTERNAL_H_
