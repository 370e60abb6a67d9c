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

// What 64 bytes from `p` hold, a bit for each (bit i for p[i]): newlines;
// `lead` bytes that `first` or `second` follows; the stops of find_stop()
// but for the pairs (a `ctrl_z`, a `cr` that no LF follows); and NULs. The
// byte at p + 64 is read too, to judge the byte before it.
struct PairBits {
  std::uint64_t newlines;
  std::uint64_t pairs;
  std::uint64_t stops;
  std::uint64_t nuls;
};

inline PairBits pair_bits_scalar(const char* p, const StopBytes& stop) {
  PairBits bits = {};
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '\n') bits.newlines |= bit;
    if (p[i] == stop.lead && (p[i + 1] == stop.first || p[i + 1] == stop.second)) bits.pairs |= bit;
    if ((p[i] == stop.cr && p[i + 1] != '\n') || p[i] == stop.ctrl_z) bits.stops |= bit;
    if (p[i] == '\0') bits.nuls |= bit;
  }
  return bits;
}

// pair_bits_scalar(), 16 bytes a compare.
inline PairBits pair_bits(const char* p, const StopBytes& stop) {
#if defined(__SSE2__)
  const __m128i leads = _mm_set1_epi8(stop.lead);
  const __m128i firsts = _mm_set1_epi8(stop.first);
  const __m128i seconds = _mm_set1_epi8(stop.second);
  const __m128i crs = _mm_set1_epi8(stop.cr);
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i ctrl_zs = _mm_set1_epi8(stop.ctrl_z);
  const __m128i zeros = _mm_setzero_si128();
  PairBits bits = {};
  for (int i = 0; i < 64; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i pairs = _mm_and_si128(
        _mm_cmpeq_epi8(here, leads),
        _mm_or_si128(_mm_cmpeq_epi8(after, firsts), _mm_cmpeq_epi8(after, seconds)));
    const __m128i stops =
        _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(after, lfs), _mm_cmpeq_epi8(here, crs)),
                     _mm_cmpeq_epi8(here, ctrl_zs));
    const auto mask = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    bits.newlines |= mask(_mm_cmpeq_epi8(here, lfs)) << i;
    bits.pairs |= mask(pairs) << i;
    bits.stops |= mask(stops) << i;
    bits.nuls |= mask(_mm_cmpeq_epi8(here, zeros)) << i;
  }
  return bits;
#else
  return pair_bits_scalar(p, stop);
#endif
}

#if defined(UTIL_HAS_AVX2)
// pair_bits_scalar(), 32 bytes a compare, for code built for AVX2.
__attribute__((target("avx2"))) inline PairBits pair_bits_avx2(const char* p, const StopBytes& stop) {
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i low_after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i high_after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
  const __m256i leads = _mm256_set1_epi8(stop.lead);
  const __m256i firsts = _mm256_set1_epi8(stop.first);
  const __m256i seconds = _mm256_set1_epi8(stop.second);
  const __m256i crs = _mm256_set1_epi8(stop.cr);
  const __m256i ctrl_zs = _mm256_set1_epi8(stop.ctrl_z);
  const __m256i zeros = _mm256_setzero_si256();
  // The bits of 32 bytes, low and high halves of the 64.
  const auto bits = [](__m256i low_half, __m256i high_half) __attribute__((target("avx2"))) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low_half))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high_half))) << 32;
  };
  const auto pairs = [&](__m256i here, __m256i after) __attribute__((target("avx2"))) {
    return _mm256_and_si256(_mm256_cmpeq_epi8(here, leads),
                            _mm256_or_si256(_mm256_cmpeq_epi8(after, firsts),
                                            _mm256_cmpeq_epi8(after, seconds)));
  };
  const auto stops = [&](__m256i here, __m256i after) __attribute__((target("avx2"))) {
    return _mm256_or_si256(
        _mm256_andnot_si256(_mm256_cmpeq_epi8(after, lfs), _mm256_cmpeq_epi8(here, crs)),
        _mm256_cmpeq_epi8(here, ctrl_zs));
  };
  return {bits(_mm256_cmpeq_epi8(low, lfs), _mm256_cmpeq_epi8(high, lfs)),
          bits(pairs(low, low_after), pairs(high, high_after)),
          bits(stops(low, low_after), stops(high, high_after)),
          bits(_mm256_cmpeq_epi8(low, zeros), _mm256_cmpeq_epi8(high, zeros))};
}
#endif

// True when the processor runs AVX2.
bool runs_avx2();

}  // namespace util

#endif  // UTIL_BYTE_SEARCH_H_
