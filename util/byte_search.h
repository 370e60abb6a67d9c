// Byte searches that the readers and writers of both programs share. Every
// search looks at [from, end) and returns end when it finds nothing. Each has
// a plain version, `_scalar`, a byte at a time, that says what it finds, and
// versions that find the same a word (`_word`) or a vector (`_sse2`,
// `_avx2`) at a time. The programs call the names without a suffix; which
// version each one is stands in one place, at the end of this file, for the
// inline searches (the stretches they search are mostly short, so a call and
// its setup would cost more than the search), and in choose_find_stop(), at
// run time, for find_stop. util/byte_search_test.cc holds every version to
// its plain twin on the same rows.
#ifndef UTIL_BYTE_SEARCH_H_
#define UTIL_BYTE_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace util {

// ---- What each search finds: the plain twins ----

// The first `byte` in [from, end).
inline const char* find_byte_scalar(const char* from, const char* end, char byte) {
  while (from < end && *from != byte) ++from;
  return from;
}

// The first of `a`, `b` and `c` in [from, end).
inline const char* find_any_scalar(const char* from, const char* end, char a, char b, char c) {
  while (from < end && *from != a && *from != b && *from != c) ++from;
  return from;
}

// The first control byte (below 0x20), space or `byte` in [from, end).
inline const char* find_space_or_scalar(const char* from, const char* end, char byte) {
  while (from < end && static_cast<unsigned char>(*from) > 0x20 && *from != byte) ++from;
  return from;
}

// The last `byte` in [from, end).
inline const char* find_last_byte_scalar(const char* from, const char* end, char byte) {
  for (const char* p = end; p > from;) {
    if (*--p == byte) return p;
  }
  return end;
}

// The first place in [from, end) where `needle` (its N - 1 bytes, two or
// more, without the literal's NUL) stands whole.
template <std::size_t N>
const char* find_needle_scalar(const char* from, const char* end, const char (&needle)[N]) {
  constexpr std::size_t size = N - 1;
  for (const char* p = from; end - p >= static_cast<std::ptrdiff_t>(size); ++p) {
    if (std::memcmp(p, needle, size) == 0) return p;
  }
  return end;
}

// The first `lead` in [from, end - 1) that `first` or `second` follows, the
// first `ctrl_z`, or the first `cr` that no LF follows, whichever comes
// first. The byte at end - 1 is never judged. (The text-mode bytes are
// parameters so that this header depends on nothing.)
struct StopBytes {
  char lead;
  char first;
  char second;
  char cr;
  char ctrl_z;
};
const char* find_stop_scalar(const char* from, const char* end, const StopBytes& stop);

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
#endif

// ---- Sets of bytes a field may hold ----

// A set of bytes for holds_scalar(), holds_word() and holds_sse2(): its
// `has(c)` is true for each byte of the set; its `word(w)` is nonzero when
// one of the eight bytes of `w` is in it and, with SSE2, its `block(b)` has
// a bit set for each of the sixteen bytes of `b` that is.

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
// Nonzero when a byte of `word` is below `limit` (at most 0x80).
constexpr std::uint64_t any_below(std::uint64_t word, unsigned char limit) {
  return (word - kEveryByte * limit) & ~word & kEveryByte * 0x80;
}

// Every control byte (below 0x20) and `kBytes`.
template <char... kBytes>
struct ControlAnd {
  static constexpr bool has(char c) {
    return static_cast<unsigned char>(c) < 0x20 || ((c == kBytes) || ...);
  }
  [[gnu::always_inline]] static std::uint64_t word(std::uint64_t w) {
    return (any_below(w, 0x20) | ... | any_below(w ^ kEveryByte * static_cast<unsigned char>(kBytes), 1));
  }
#if defined(__SSE2__)
  [[gnu::always_inline]] static __m128i block(__m128i b) {
    return (_mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b) | ... |
            _mm_cmpeq_epi8(b, _mm_set1_epi8(kBytes)));
  }
#endif
};

// Every control byte, every byte that is not ASCII (0x80 and above), and
// `kBytes`: a byte is one of the first two when it is below 0x20 as a signed
// one.
template <char... kBytes>
struct ControlOrHighAnd {
  static constexpr bool has(char c) {
    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 ||
           ((c == kBytes) || ...);
  }
  [[gnu::always_inline]] static std::uint64_t word(std::uint64_t w) {
    const std::uint64_t control_or_high = any_below(w, 0x20) | (w & kEveryByte * 0x80);
    return (control_or_high | ... | any_below(w ^ kEveryByte * static_cast<unsigned char>(kBytes), 1));
  }
#if defined(__SSE2__)
  [[gnu::always_inline]] static __m128i block(__m128i b) {
    return (_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)) | ... | _mm_cmpeq_epi8(b, _mm_set1_epi8(kBytes)));
  }
#endif
};

// True when `field` holds a byte of `Set`.
template <typename Set>
bool holds_scalar(std::string_view field) {
  for (const char c : field) {
    if (Set::has(c)) return true;
  }
  return false;
}

// ---- The quicker versions ----

// The bytes of a field of one to seven bytes as one word, for the looks at
// eight bytes at once: its first four and its last four, which overlap, or
// for fewer than four its first, middle and last, over and over. Every byte
// of the field stands in it, and no other; two bytes side by side in it are
// neighbours in the field too, but for bytes 3 and 4 of the word of four to
// seven, and, of fewer, for pairs that hold the field's first or last byte.
inline std::uint64_t short_field_word(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + n - 4, sizeof high);
    return low | std::uint64_t{high} << 32;
  }
  const std::uint64_t three = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                              static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  return three | three << 24 | three << 48;
}

// holds_scalar(), eight bytes at a time, the last load over bytes already
// looked at rather than a byte at a time; nothing past either end of the
// field is read.
template <typename Set>
[[gnu::always_inline]] inline bool holds_word(std::string_view field) {
  const char* const p = field.data();
  const std::size_t n = field.size();
  const auto load = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  if (n >= 8) {
    std::uint64_t found = Set::word(load(p + n - 8));
    for (std::size_t i = 0; i + 8 < n; i += 8) found |= Set::word(load(p + i));
    return found != 0;
  }
  return n > 0 && Set::word(short_field_word(p, n)) != 0;
}

// find_stop_scalar(), 16 and 32 bytes at a time (defined in byte_search.cc,
// the AVX2 one for the processors that run it).
const char* find_stop_sse2(const char* from, const char* end, const StopBytes& stop);
#if defined(__x86_64__) && defined(__GNUC__)
#define UTIL_HAS_AVX2 1
const char* find_stop_avx2(const char* from, const char* end, const StopBytes& stop);
#endif

#if defined(__SSE2__)
#define UTIL_HAS_SSE2 1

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
    return _mm_movemask_epi8(Set::block(words)) != 0;
  }
  const auto at = [](const char* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  };
  __m128i found = Set::block(at(p + n - 16));
  for (std::size_t i = 0; i + 16 < n; i += 16) found = _mm_or_si128(found, Set::block(at(p + i)));
  return _mm_movemask_epi8(found) != 0;
}

#endif  // __SSE2__

// ---- The versions the programs call ----

// The widest version of find_stop this processor runs.
using FindStop = const char* (*)(const char* from, const char* end, const StopBytes& stop);
FindStop choose_find_stop();

// The inline searches: SSE2 where the build targets it (every x86-64), else
// the plain or word-wide version.
#if defined(UTIL_HAS_SSE2)
[[gnu::always_inline]] inline const char* find_byte(const char* from, const char* end, char byte) {
  return find_byte_sse2(from, end, byte);
}
[[gnu::always_inline]] inline const char* find_any(const char* from, const char* end, char a, char b,
                                                   char c) {
  return find_any_sse2(from, end, a, b, c);
}
[[gnu::always_inline]] inline const char* find_last_byte(const char* from, const char* end, char byte) {
  return find_last_byte_sse2(from, end, byte);
}
[[gnu::always_inline]] inline const char* find_space_or(const char* from, const char* end, char byte) {
  return find_space_or_sse2(from, end, byte);
}
// `begin`, at or before `from`, is where the bytes that may be read begin.
template <std::size_t N>
[[gnu::always_inline]] inline const char* find_needle(const char* begin, const char* from,
                                                      const char* end, const char (&needle)[N]) {
  return find_needle_sse2(begin, from, end, needle);
}
template <typename Set>
[[gnu::always_inline]] inline bool holds(std::string_view field) {
  return holds_sse2<Set>(field);
}
#else
inline const char* find_byte(const char* from, const char* end, char byte) {
  return find_byte_scalar(from, end, byte);
}
inline const char* find_any(const char* from, const char* end, char a, char b, char c) {
  return find_any_scalar(from, end, a, b, c);
}
inline const char* find_last_byte(const char* from, const char* end, char byte) {
  return find_last_byte_scalar(from, end, byte);
}
inline const char* find_space_or(const char* from, const char* end, char byte) {
  return find_space_or_scalar(from, end, byte);
}
template <std::size_t N>
const char* find_needle(const char*, const char* from, const char* end, const char (&needle)[N]) {
  return find_needle_scalar(from, end, needle);
}
template <typename Set>
[[gnu::always_inline]] inline bool holds(std::string_view field) {
  return holds_word<Set>(field);
}
#endif

// True when `field` holds a control byte or one of `kBytes`.
template <char... kBytes>
[[gnu::always_inline]] inline bool holds_control(std::string_view field) {
  return holds<ControlAnd<kBytes...>>(field);
}

// True when `field` holds a control byte, a byte that is not ASCII, or one
// of `kBytes`.
template <char... kBytes>
[[gnu::always_inline]] inline bool holds_control_or_high(std::string_view field) {
  return holds<ControlOrHighAnd<kBytes...>>(field);
}

// ---- Bits of 64 bytes at once, for the readers that take many lines ----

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
// The AVX2 versions below take 64 bytes as two halves of 32 (for code built
// for AVX2, a function with the target attribute "avx2", into which they
// are inlined): the bits of the lanes a compare set in each half, and those
// of the bytes that equal `byte` or that are control bytes.
__attribute__((target("avx2"))) inline std::uint64_t bits_of_halves(__m256i low_half, __m256i high_half) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low_half))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high_half))) << 32;
}
__attribute__((target("avx2"))) inline std::uint64_t equal_bits_avx2(__m256i low, __m256i high, char byte) {
  const __m256i bytes = _mm256_set1_epi8(byte);
  return bits_of_halves(_mm256_cmpeq_epi8(low, bytes), _mm256_cmpeq_epi8(high, bytes));
}
__attribute__((target("avx2"))) inline std::uint64_t control_bits_avx2(__m256i low, __m256i high) {
  const __m256i highest_control = _mm256_set1_epi8(0x1F);
  return bits_of_halves(_mm256_cmpeq_epi8(_mm256_min_epu8(low, highest_control), low),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(high, highest_control), high));
}

// control_bits_scalar(), 32 bytes a compare.
__attribute__((target("avx2"))) inline std::uint64_t control_bits_avx2(const char* p) {
  return control_bits_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
}
#endif

// What 64 bytes of HTML from `p` hold, a bit for each (bit i for p[i]): the
// "<" and ">" that may begin and end tags, and the quotes that may enclose
// an attribute's value.
struct TagBits {
  std::uint64_t opens;
  std::uint64_t closes;
  std::uint64_t quotes;
};

inline TagBits tag_bits_scalar(const char* p) {
  TagBits bits = {};
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '<') bits.opens |= bit;
    if (p[i] == '>') bits.closes |= bit;
    if (p[i] == '"' || p[i] == '\'') bits.quotes |= bit;
  }
  return bits;
}

// tag_bits_scalar(), 16 bytes a compare.
[[gnu::always_inline]] inline TagBits tag_bits(const char* p) {
#if defined(__SSE2__)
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
#else
  return tag_bits_scalar(p);
#endif
}

#if defined(UTIL_HAS_AVX2)
// tag_bits_scalar(), 32 bytes a compare, for code built for AVX2.
__attribute__((target("avx2"))) inline TagBits tag_bits_avx2(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {equal_bits_avx2(low, high, '<'), equal_bits_avx2(low, high, '>'),
          equal_bits_avx2(low, high, '"') | equal_bits_avx2(low, high, '\'')};
}
#endif

// The bits of two chunks of 64 bytes, 128 in all (bit i for the byte i
// bytes on), for the readers that look at the bytes around a place.
__extension__ using Bits128 = unsigned __int128;

inline Bits128 join_bits(std::uint64_t low, std::uint64_t high) {
  return Bits128{high} << 64 | low;
}

// The first and the last of bits that are not all clear.
inline int first_bit(Bits128 bits) {
  const auto low = static_cast<std::uint64_t>(bits);
  return low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(bits >> 64));
}
inline int last_bit(Bits128 bits) {
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  return high ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<std::uint64_t>(bits));
}

// What 64 bytes of a page's line from `p` hold, a bit for each (bit i for
// p[i]): the bytes that end an anchor's URL and text, or a heading's, and
// the control bytes that send a line the careful way.
struct AnchorBits {
  std::uint64_t double_quotes;
  std::uint64_t opens;   // "<"
  std::uint64_t closes;  // ">"
  std::uint64_t capital_as;
  std::uint64_t controls;
};

inline AnchorBits anchor_bits_scalar(const char* p) {
  AnchorBits bits = {};
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '"') bits.double_quotes |= bit;
    if (p[i] == '<') bits.opens |= bit;
    if (p[i] == '>') bits.closes |= bit;
    if (p[i] == 'A') bits.capital_as |= bit;
    if (static_cast<unsigned char>(p[i]) < 0x20) bits.controls |= bit;
  }
  return bits;
}

// anchor_bits_scalar(), 16 bytes a compare.
[[gnu::always_inline]] inline AnchorBits anchor_bits(const char* p) {
#if defined(__SSE2__)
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
#else
  return anchor_bits_scalar(p);
#endif
}

#if defined(UTIL_HAS_AVX2)
// anchor_bits_scalar(), 32 bytes a compare, for code built for AVX2.
__attribute__((target("avx2"))) inline AnchorBits anchor_bits_avx2(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {equal_bits_avx2(low, high, '"'), equal_bits_avx2(low, high, '<'), equal_bits_avx2(low, high, '>'),
          equal_bits_avx2(low, high, 'A'), control_bits_avx2(low, high)};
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

// True when the processor runs AVX2.
bool runs_avx2();

// Which build of a loop made of the searches above a program runs: the
// widest the processor runs (as it does unless a test says otherwise), the
// loop's plain twin, or the SSE2 or the AVX2 build.
enum class VectorBuild : unsigned char { kWidest, kPlainTwin, kSse2, kAvx2 };

// The build `which` of a loop: `plain`, its twin; `sse2`; `avx2`, null where
// AVX2 is not known to the compiler. Null when the processor cannot run it.
template <typename Loop>
Loop choose_build(VectorBuild which, Loop plain, Loop sse2, Loop avx2) {
  switch (which) {
    case VectorBuild::kWidest:
      return avx2 && runs_avx2() ? avx2 : sse2;
    case VectorBuild::kPlainTwin:
      return plain;
    case VectorBuild::kSse2:
      return sse2;
    case VectorBuild::kAvx2:
      return avx2 && runs_avx2() ? avx2 : nullptr;
  }
  return nullptr;
}

// Makes `*current` the build `which` of a loop, as choose_build() chooses
// it. Returns false, and changes nothing, when the processor cannot run it.
template <typename Loop>
bool use_build(Loop* current, VectorBuild which, Loop plain, Loop sse2, Loop avx2) {
  const Loop chosen = choose_build(which, plain, sse2, avx2);
  if (chosen) *current = chosen;
  return chosen != nullptr;
}

}  // namespace util

#endif  // UTIL_BYTE_SEARCH_H_
