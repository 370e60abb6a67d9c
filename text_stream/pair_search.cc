/*
 * Scans for the first byte that must stop a pass over text, judging each byte together with the
 * one after it. All versions return the same position, so the line reader may pick any the
 * processor runs. The tail cascades from 32-byte steps to 16-byte steps to single bytes.
 */
#include "text_stream/pair_search_internal.h"

namespace dos {

const char* find_stop_scalar(const char* p, const char* end, const StopBytes& stop) {
  // Keeps p[1] inside the range; an empty or one-byte range returns end, even if that byte is a
  // Ctrl-Z.
  for (; end - p > 1; ++p) {
    if ((p[0] == stop.lead && (p[1] == stop.first || p[1] == stop.second)) ||
        (p[0] == stop.cr && p[1] != '\n') || p[0] == stop.ctrl_z) {
      return p;
    }
  }
  return end;
}

// The vector versions pass over the bytes that cannot stop the search and
// hand the rest to the plain one.
#if defined(__SSE2__)
const char* find_stop_sse2(const char* p, const char* end, const StopBytes& stop) {
  const StopLanes lanes(stop);
  // With 17 bytes left, the load from p + 1 ends at end - 1; with 16 it would read past the range.
  for (; end - p > 16; p += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hits = _mm_or_si128(lanes.pairs(here, after), lanes.breaks(here, after));
    // The lowest set bit is the earliest stop: hits in lanes 3 and 9 give 0x208, whose trailing
    // zeros count 3.
    if (int bits = _mm_movemask_epi8(hits)) return p + __builtin_ctz(bits);
  }
  return find_stop_scalar(p, end, stop);
}
#endif

#if defined(UTIL_HAS_AVX2)
__attribute__((target("avx2"))) const char* find_stop_avx2(const char* p, const char* end,
                                                            const StopBytes& stop) {
  const __m256i leads = _mm256_set1_epi8(stop.lead);
  const __m256i firsts = _mm256_set1_epi8(stop.first);
  const __m256i seconds = _mm256_set1_epi8(stop.second);
  const __m256i crs = _mm256_set1_epi8(stop.cr);
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i ctrl_zs = _mm256_set1_epi8(stop.ctrl_z);
  for (; end - p > 32; p += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i pairs = _mm256_and_si256(
        _mm256_cmpeq_epi8(here, leads),
        _mm256_or_si256(_mm256_cmpeq_epi8(after, firsts), _mm256_cmpeq_epi8(after, seconds)));
    // The intrinsic inverts its first operand, so the order matters: not LF after, and CR here.
    const __m256i lone_crs =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(after, lfs), _mm256_cmpeq_epi8(here, crs));
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(pairs, lone_crs), _mm256_cmpeq_epi8(here, ctrl_zs));
    if (unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(hits))) {
      return p + __builtin_ctz(bits);
    }
  }
  return kFindStopSse2(p, end, stop);
}
#endif

}  // namespace dos
