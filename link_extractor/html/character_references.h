// Character references as HTML's tokenizer reads them, for parn -m: every
// "&name;", legacy "&name" without its ";", "&#123;" and "&#x7B;" of a text,
// an attribute value or a URL becomes the characters it stands for, in
// UTF-8, by HTML's full table of names.
//
// A text keeps being HTML text: every "&" it holds is written "&amp;", and a
// "<", ">", '"' or "'" that a reference stood for is written "&lt;",
// "&gt;", "&quot;" or "&#39;" (a raw "<" or ">" is left to the list line's
// rules, a raw '"' or "'" stays). A URL gets its characters alone, as the
// URL parser takes them.
#ifndef LINK_EXTRACTOR_HTML_CHARACTER_REFERENCES_H_
#define LINK_EXTRACTOR_HTML_CHARACTER_REFERENCES_H_

#include <cstddef>
#include <string_view>

namespace parn {

// A zero byte in a text stands where a tag was: a reference ends there, as
// it does at the tag, and the byte itself is dropped. (A page's NUL never
// reaches the tokenizer: the reader ends a line's text at it.)
constexpr char kTagBoundary = '\0';

// The most bytes a named reference takes, its "&" and ";" counted.
constexpr std::size_t kLongestNamedReference = 33;

enum class References : unsigned char {
  // Character data: white space made one space and trimmed, as HTML text.
  kText,
  // Character data as written, a bookmark file's titles: each byte of white
  // space a space.
  kTextAsWritten,
  // An attribute value read as a text (an alt, a title): a legacy name
  // followed by "=" or a letter or digit stays as written.
  kAttributeText,
  // An attribute value read as a URL: the same rule, the characters alone,
  // white space as it is.
  kUrl,
};

// Writes `in` with its references decoded to `out`, at most `room` bytes,
// each character's form whole or not at all. Returns the bytes written.
std::size_t decode_references(std::string_view in, References kind, char* out, std::size_t room);

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_CHARACTER_REFERENCES_H_
