// The bits the HTML line scanner (link_extractor/html_scanner.h) reads a
// page's line by: what 64 bytes from `p` hold, a bit for each (bit i for
// p[i]), of the bytes that end an anchor's URL and text, or a heading's, and
// of the control bytes that send a line the careful way. anchor_bits_scalar()
// says what they are; its twins, 16 and 32 bytes a compare, and the one the
// build's target runs, anchor_bits(), are in anchor_bits_internal.h.
#ifndef LINK_EXTRACTOR_ANCHOR_BITS_H_
#define LINK_EXTRACTOR_ANCHOR_BITS_H_

#include <cstdint>

namespace parn {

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

}  // namespace parn

#endif  // LINK_EXTRACTOR_ANCHOR_BITS_H_
