// The SSE2 twins of the searches of util/byte_search.h, 16 bytes a compare,
// which it chooses in a build that targets SSE2 (every x86-64). Included by
// util/byte_search.h only, after the plain twins they fall back on.
#ifndef UTIL_BYTE_SEARCH_INTERNAL_H_
#define UTIL_BYTE_SEARCH_INTERNAL_H_

#if defined(__SSE2__)
#define UTIL_HAS_SSE2 1

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace util {

// The vector form of a set of bytes of util/byte_search.h: `block(b)` has
// the lanes set of the sixteen bytes of `b` that are in it.
template <typename Set>
struct Sse2Block;

template <char... kBytes>
struct Sse2Block<ControlAnd<kBytes...>> {
  [[gnu::always_inline]] static __m128i block(__m128i b) {
    return (_mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b) | ... |
            _mm_cmpeq_epi8(b, _mm_set1_epi8(kBytes)));
  }
};

template <char... kBytes>
struct Sse2Block<ControlOrHighAnd<kBytes...>> {
  [[gnu::always_inline]] static __m128i block(__m128i b) {
    return (_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)) | ... | _mm_cmpeq_epi8(b, _mm_set1_epi8(kBytes)));
  }
};

// A bit for each of the 16 bytes from `at` that equals its byte of `bytes`.
inline unsigned equal_bits(const char* at, __m128i bytes) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, bytes)));
}

inline const char* find_byte_sse2(const char* from, const char* end, char byte) {
  const __m128i bytes = _mm_set1_epi8(byte);
  for (; end - from >= 16; from += 16) {
    if (const unsigned bits = equal_bits(from, bytes)) return from + __builtin_ctz(bits);
  }
  return find_byte_scalar(from, end, byte);
}

// The last 16 bytes are taken in one load, over bytes already looked at,
// rather than one at a time.
inline const char* find_any_sse2(const char* from, const char* end, char a, char b, char c) {
  if (end - from < 16) return find_any_scalar(from, end, a, b, c);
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

inline const char* find_space_or_sse2(const char* from, const char* end, char byte) {
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i bytes = _mm_set1_epi8(byte);
  for (; end - from >= 16; from += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(here, space), here), _mm_cmpeq_epi8(here, bytes));
    if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits))) return from + __builtin_ctz(bits);
  }
  return find_space_or_scalar(from, end, byte);
}

// From the end, 16 bytes at a time: a portable memrchr.
inline const char* find_last_byte_sse2(const char* from, const char* end, char byte) {
  const __m128i bytes = _mm_set1_epi8(byte);
  const char* p = end;
  for (; p - from >= 16; p -= 16) {
    if (const unsigned bits = equal_bits(p - 16, bytes)) return p - 16 + (31 - __builtin_clz(bits));
  }
  const char* const last = find_last_byte_scalar(from, p, byte);
  return last == p ? end : last;
}

// A vector search for the needle's first two bytes, then a compare of the
// rest, whose length is known when the program is compiled. The lines are
// short and the needles begin with their most common byte, so a library
// search, with its call and its setup, costs more than the search itself.
// The bytes from `begin`, at or before `from`, may be read too: a short
// stretch at the end is searched with one load that begins before it.
template <std::size_t N>
const char* find_needle_sse2(const char* begin, const char* from, const char* end,
                             const char (&needle)[N]) {
  constexpr std::size_t size = N - 1;
  static_assert(size >= 2);
  if (end - from < static_cast<std::ptrdiff_t>(size)) return end;
  const char* const last = end - size;  // the last place it can begin
  const auto rest_matches = [&](const char* at) {
    return std::memcmp(at + 2, needle + 2, size - 2) == 0;
  };
  if (last - begin < 15) {
    for (; from <= last; ++from) {
      if (from[0] == needle[0] && from[1] == needle[1] && rest_matches(from)) return from;
    }
    return end;
  }
  const __m128i firsts = _mm_set1_epi8(needle[0]);
  const __m128i seconds = _mm_set1_epi8(needle[1]);
  // The first of the 16 places from `at` where the needle stands, or end;
  // `bits` keeps the places looked at.
  const auto match_in = [&](const char* at, unsigned bits) -> const char* {
    bits &= equal_bits(at, firsts) & equal_bits(at + 1, seconds);
    for (; bits; bits &= bits - 1) {
      if (rest_matches(at + __builtin_ctz(bits))) return at + __builtin_ctz(bits);
    }
    return end;
  };
  for (; last - from >= 16; from += 16) {
    if (const char* hit = match_in(from, ~0u); hit != end) return hit;
  }
  // The last places in one step, which may begin before `from`.
  const char* const at = last - 15;
  return match_in(at, ~0u << (from - at));
}

// holds_word(), sixteen bytes at a time; a field of fewer, in the words
// holds_word() makes of it, in one vector.
template <typename Set>
[[gnu::always_inline]] inline bool holds_sse2(std::string_view field) {
  const char* const p = field.data();
  const std::size_t n = field.size();
  if (n < 16) {
    if (n == 0) return false;
    // One or two words, as holds_word() makes them.
    std::uint64_t first;
    std::uint64_t second;
    if (n >= 8) {
      std::memcpy(&first, p, sizeof first);
      std::memcpy(&second, p + n - 8, sizeof second);
    } else {
      first = second = short_field_word(p, n);
    }
    const __m128i words = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    return _mm_movemask_epi8(Sse2Block<Set>::block(words)) != 0;
  }
  const auto at = [](const char* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  };
  __m128i found = Sse2Block<Set>::block(at(p + n - 16));
  for (std::size_t i = 0; i + 16 < n; i += 16) found = _mm_or_si128(found, Sse2Block<Set>::block(at(p + i)));
  return _mm_movemask_epi8(found) != 0;
}

// control_bits_scalar(), 16 bytes a compare.
inline std::uint64_t control_bits_sse2(const char* p) {
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  const auto bits_of = [&](int i) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(here, highest_control), here);
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(controls)));
  };
  return bits_of(0) | bits_of(1) << 16 | bits_of(2) << 32 | bits_of(3) << 48;
}

}  // namespace util

#endif  // __SSE2__

#endif  // UTIL_BYTE_SEARCH_INTERNAL_H_
