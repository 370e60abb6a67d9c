// What the tokenizer's two files share (html_tokenizer.cc, the states;
// html_tokenizer_quick.cc, the quick paths): the tags' names and first
// letters.
#ifndef LINK_EXTRACTOR_HTML_HTML_TOKENIZER_INTERNAL_H_
#define LINK_EXTRACTOR_HTML_HTML_TOKENIZER_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/html_tokenizer.h"

namespace parn::tokenizer_internal {

// The first letters of the tags that matter outside links and headings, a
// bit for each from "a": <a>, <hN>, <script>, <style>, <textarea>, <title>,
// and before the first link <base>.
constexpr std::uint32_t letter_bit(char c) { return 1u << (c - 'a'); }
inline constexpr std::uint32_t kTagsThatMatter =
    letter_bit('a') | letter_bit('h') | letter_bit('s') | letter_bit('t');

constexpr bool ends_tag_name(char c) { return is_space(c) || c == '/' || c == '>'; }

// ends_tag_name() for every byte, looked up: tag names are read a byte at a
// time, as they are short.
inline constexpr struct TagNameEnds {
  bool ends[256] = {};
  constexpr TagNameEnds() {
    for (int c = 0; c < 256; ++c) ends[c] = ends_tag_name(static_cast<char>(c));
  }
  bool operator()(char c) const { return ends[static_cast<unsigned char>(c)]; }
} kEndsTagName;

// The kind of the tag whose lower-case name is `name`, known by its length
// first, since nearly every tag is of no interest.
inline HtmlTokenizer::Tag kind_of(const char* name, std::size_t length) {
  using Tag = HtmlTokenizer::Tag;
  const auto is = [&](const char* wanted) { return std::memcmp(name, wanted, length) == 0; };
  switch (length) {
    case 1:
      return name[0] == 'a' ? Tag::kA : Tag::kOther;
    case 2:
      if (name[0] == 'd') {
        return name[1] == 'l' ? Tag::kList : name[1] == 'd' ? Tag::kDescription
                             : name[1] == 't' ? Tag::kTerm : Tag::kOther;
      }
      if (name[0] == 'h' && name[1] == 'r') return Tag::kSeparator;
      return name[0] == 'h' && name[1] >= '1' && name[1] <= '6' ? Tag::kHeading : Tag::kOther;
    case 3:
      return is("img") ? Tag::kImg : Tag::kOther;
    case 4:
      return is("base") ? Tag::kBase : Tag::kOther;
    case 5:
      return is("style") || is("title") ? Tag::kRawText : Tag::kOther;
    case 6:
      return is("script") ? Tag::kRawText : Tag::kOther;
    case 8:
      return is("textarea") ? Tag::kRawText : Tag::kOther;
    default:
      return Tag::kOther;
  }
}

}  // namespace parn::tokenizer_internal

#endif  // LINK_EXTRACTOR_HTML_HTML_TOKENIZER_INTERNAL_H_
