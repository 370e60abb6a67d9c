// Byte searches that the readers and writers of both programs share. Every
// search looks at [from, end) and returns end when it finds nothing. Each has
// a plain version, `_scalar`, a byte at a time, that says what it finds, and
// versions that find the same a word (`_word`) or a vector (`_sse2`, in
// util/byte_search_internal.h) at a time. The programs call the names
// without a suffix; which version each one is stands in one place, at the
// end of this file (the stretches they search are mostly short, so a call
// and its setup would cost more than the search). util/byte_search_test.cc
// holds every version to its plain twin on the same rows.
#ifndef UTIL_BYTE_SEARCH_H_
#define UTIL_BYTE_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// ---- Sets of bytes a field may hold ----

// A set of bytes for holds_scalar(), holds_word() and holds_sse2(): its
// `has(c)` is true for each byte of the set, and its `word(w)` nonzero when
// one of the eight bytes of `w` is in it (its vector form is in
// util/byte_search_internal.h).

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
};

// True when `field` holds a byte of `Set`.
template <typename Set>
bool holds_scalar(std::string_view field) {
  for (const char c : field) {
    if (Set::has(c)) return true;
  }
  return false;
}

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

}  // namespace util

#include "util/byte_search_internal.h"

namespace util {

// ---- The versions the programs call ----

// SSE2 where the build targets it (every x86-64), else the plain or
// word-wide version: the one place that chooses.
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
[[gnu::always_inline]] inline std::uint64_t control_bits(const char* p) { return control_bits_sse2(p); }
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
inline std::uint64_t control_bits(const char* p) { return control_bits_scalar(p); }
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

}  // namespace util

#endif  // UTIL_BYTE_SEARCH_H_
