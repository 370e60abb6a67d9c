// The bits the HTML tokenizer passes over text by: what 64 bytes of HTML
// from `p` hold, a bit for each (bit i for p[i]), of the "<" and ">" that
// may begin and end tags, and of the quotes that may enclose an attribute's
// value. tag_bits_scalar() says what they are; its twins, 16 and 32 bytes a
// compare, and the one the build's target runs, tag_bits(), are in
// tag_bits_internal.h.
#ifndef LINK_EXTRACTOR_HTML_TAG_BITS_H_
#define LINK_EXTRACTOR_HTML_TAG_BITS_H_

#include <cstdint>

namespace parn {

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

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_TAG_BITS_H_
