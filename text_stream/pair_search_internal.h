// The searches of the stream layer's readers that pass over lines to those
// that hold a pair of bytes (skip_lines_without(), take_lines_with_pair()):
// the bytes that stop them, and their bits of 64 bytes at once. Each has a
// plain twin, `_scalar`, that says what it finds, and twins that find the
// same 16 (`_sse2`) or 32 (`_avx2`) bytes a compare. pair_bits() is the twin
// the build's target runs, chosen at the end of this file; find_stop is
// chosen at run time by the line reader. Included by the stream layer and by
// the loops built for AVX2 that take lines with a pair.
#ifndef TEXT_STREAM_PAIR_SEARCH_INTERNAL_H_
#define TEXT_STREAM_PAIR_SEARCH_INTERNAL_H_

#include <cstdint>

#include "util/bits_avx2_internal.h"
#include "util/vector_build.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dos {

// The first `lead` in [from, end - 1) that `first` or `second` follows, the
// first `ctrl_z`, or the first `cr` that no LF follows, whichever comes
// first, or end. The byte at end - 1 is never judged.
struct StopBytes {
  char lead;
  char first;
  char second;
  char cr;
  char ctrl_z;
};
using FindStop = const char* (*)(const char* from, const char* end, const StopBytes& stop);
const char* find_stop_scalar(const char* from, const char* end, const StopBytes& stop);
#if defined(__SSE2__)
const char* find_stop_sse2(const char* from, const char* end, const StopBytes& stop);
#endif
#if defined(UTIL_HAS_AVX2)
const char* find_stop_avx2(const char* from, const char* end, const StopBytes& stop);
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

#if defined(__SSE2__)
// The stop bytes, each in every lane of a vector, and what 16 bytes `here`
// (with `after`, the same bytes one on) hold of them: the lanes where a
// pair begins, and those of a CR that no LF follows or of a Ctrl-Z.
struct StopLanes {
  __m128i lead, first, second, cr, lf, ctrl_z;
  explicit StopLanes(const StopBytes& stop)
      : lead(_mm_set1_epi8(stop.lead)), first(_mm_set1_epi8(stop.first)),
        second(_mm_set1_epi8(stop.second)), cr(_mm_set1_epi8(stop.cr)), lf(_mm_set1_epi8('\n')),
        ctrl_z(_mm_set1_epi8(stop.ctrl_z)) {}

  __m128i pairs(__m128i here, __m128i after) const {
    return _mm_and_si128(_mm_cmpeq_epi8(here, lead),
                         _mm_or_si128(_mm_cmpeq_epi8(after, first), _mm_cmpeq_epi8(after, second)));
  }
  __m128i breaks(__m128i here, __m128i after) const {
    return _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr)),
                        _mm_cmpeq_epi8(here, ctrl_z));
  }
};

// pair_bits_scalar(), 16 bytes a compare.
inline PairBits pair_bits_sse2(const char* p, const StopBytes& stop) {
  const StopLanes lanes(stop);
  const __m128i zeros = _mm_setzero_si128();
  PairBits bits = {};
  for (int i = 0; i < 64; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const auto mask = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    bits.newlines |= mask(_mm_cmpeq_epi8(here, lanes.lf)) << i;
    bits.pairs |= mask(lanes.pairs(here, after)) << i;
    bits.stops |= mask(lanes.breaks(here, after)) << i;
    bits.nuls |= mask(_mm_cmpeq_epi8(here, zeros)) << i;
  }
  return bits;
}
#endif

#if defined(UTIL_HAS_AVX2)
// pair_bits_scalar(), 32 bytes a compare, for code built for AVX2.
__attribute__((target("avx2"))) inline PairBits pair_bits_avx2(const char* p, const StopBytes& stop) {
  using util::bits_of_halves;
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
  return {bits_of_halves(_mm256_cmpeq_epi8(low, lfs), _mm256_cmpeq_epi8(high, lfs)),
          bits_of_halves(pairs(low, low_after), pairs(high, high_after)),
          bits_of_halves(stops(low, low_after), stops(high, high_after)),
          bits_of_halves(_mm256_cmpeq_epi8(low, zeros), _mm256_cmpeq_epi8(high, zeros))};
}
#endif

// The twins the build's target runs: the one place that chooses.
#if defined(__SSE2__)
inline PairBits pair_bits(const char* p, const StopBytes& stop) { return pair_bits_sse2(p, stop); }
constexpr FindStop kFindStopSse2 = find_stop_sse2;
#else
inline PairBits pair_bits(const char* p, const StopBytes& stop) { return pair_bits_scalar(p, stop); }
constexpr FindStop kFindStopSse2 = find_stop_scalar;
#endif
#if defined(UTIL_HAS_AVX2)
constexpr FindStop kFindStopAvx2 = find_stop_avx2;
#else
constexpr FindStop kFindStopAvx2 = nullptr;
#endif

}  // namespace dos

#endif  // TEXT_STREAM_PAIR_SEARCH_INTERNAL_H_
