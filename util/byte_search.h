// Byte searches that the readers of both programs share: each has a plain
// version, byte by byte, that says what it finds, and vector versions that
// find the same faster. One place, choose_find_stop(), picks the widest the
// processor runs; util/byte_search_test.cc holds every version to the plain
// one on the same rows.
#ifndef UTIL_BYTE_SEARCH_H_
#define UTIL_BYTE_SEARCH_H_

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace util {

// The first `lead` in [p, end - 1) that `first` or `second` follows, the
// first `ctrl_z`, or the first `cr` that no LF follows, whichever comes
// first; end when there is none. The byte at end - 1 is never judged. (The
// text-mode bytes are parameters so that this header depends on nothing.)
struct StopBytes {
  char lead;
  char first;
  char second;
  char cr;
  char ctrl_z;
};
using FindStop = const char* (*)(const char* p, const char* end, const StopBytes& stop);
const char* find_stop_scalar(const char* p, const char* end, const StopBytes& stop);
const char* find_stop_sse2(const char* p, const char* end, const StopBytes& stop);
#if defined(__x86_64__) && defined(__GNUC__)
#define UTIL_HAS_AVX2 1
const char* find_stop_avx2(const char* p, const char* end, const StopBytes& stop);
#endif

// The widest version of find_stop this processor runs.
FindStop choose_find_stop();

// The last `byte` in [begin, end), or null.
inline const char* find_last_scalar(const char* begin, const char* end, char byte) {
  while (end > begin) {
    if (*--end == byte) return end;
  }
  return nullptr;
}

// find_last_scalar(), 16 bytes at a time from the end: a portable memrchr.
inline const char* find_last(const char* begin, const char* end, char byte) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_set1_epi8(byte);
  for (; end - begin >= 16; end -= 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    if (int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(here, bytes))) {
      return end - 16 + (31 - __builtin_clz(static_cast<unsigned>(bits)));
    }
  }
#endif
  return find_last_scalar(begin, end, byte);
}

// A bit for each of the 64 bytes from `p` that is a control byte (below
// 0x20): bit i for p[i].
inline std::uint64_t control_bits_scalar(const char* p) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    if (static_cast<unsigned char>(p[i]) < 0x20) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

// control_bits_scalar(), 16 bytes a compare.
inline std::uint64_t control_bits(const char* p) {
#if defined(__SSE2__)
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  const auto bits_of = [&](int i) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(here, highest_control), here);
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(controls)));
  };
  return bits_of(0) | bits_of(1) << 16 | bits_of(2) << 32 | bits_of(3) << 48;
#else
  return control_bits_scalar(p);
#endif
}

#if defined(UTIL_HAS_AVX2)
// control_bits_scalar(), 32 bytes a compare, for code built for AVX2 (a
// function with the target attribute "avx2"), into which it is inlined.
__attribute__((target("avx2"))) inline std::uint64_t control_bits_avx2(const char* p) {
  const __m256i highest_control = _mm256_set1_epi8(0x1F);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const unsigned low_bits = static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(low, highest_control), low)));
  const unsigned high_bits = static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(high, highest_control), high)));
  return low_bits | static_cast<std::uint64_t>(high_bits) << 32;
}
#endif

// True when the processor runs AVX2.
bool runs_avx2();

}  // namespace util

#endif  // UTIL_BYTE_SEARCH_H_
