// UTF-8 as the Encoding standard's decoder reads it, for parn -m's fields.
#ifndef LINK_EXTRACTOR_HTML_UTF8_H_
#define LINK_EXTRACTOR_HTML_UTF8_H_

#include <cstddef>
#include <cstdint>

namespace parn::utf8 {

// U+FFFD, which stands for bytes that are no character.
constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr std::size_t kReplacementLength = 3;

// Writes `code` (at most 0x10FFFF, no surrogate) to `to`, which has room
// for four bytes; returns the bytes written.
inline std::size_t encode(std::uint32_t code, char* to) {
  if (code < 0x80) {
    to[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    to[0] = static_cast<char>(0xC0 | code >> 6);
    to[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    to[0] = static_cast<char>(0xE0 | code >> 12);
    to[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    to[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  to[0] = static_cast<char>(0xF0 | code >> 18);
  to[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
  to[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
  to[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// What the bytes at `bytes` (`count` of them, at least one, the first at
// least 0x80) begin: a character of `length` bytes when `whole`, or else
// bytes that begin none, of which one U+FFFD stands for `length` (the lead
// byte and the continuation bytes that fit it).
struct Sequence {
  std::size_t length;
  bool whole;
};

inline Sequence read(const unsigned char* bytes, std::size_t count) {
  const unsigned lead = bytes[0];
  std::size_t length;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t at = 1;
  if (at < count && bytes[1] >= low && bytes[1] <= high) {
    for (++at; at < count && at < length && bytes[at] >= 0x80 && bytes[at] <= 0xBF;) ++at;
  }
  return {at, at == length};
}

}  // namespace parn::utf8

#endif  // LINK_EXTRACTOR_HTML_UTF8_H_
