// The HTML line scanner: finds, in one line of a page, the first anchor (its
// URL and link text) or the heading text. It matches fixed byte sequences,
// exactly and case-sensitively, and never joins a line with the next. Its
// results are stretches of the line, views that stay valid as long as it.
#ifndef LINK_EXTRACTOR_HTML_SCANNER_H_
#define LINK_EXTRACTOR_HTML_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "link_extractor/anchor_bits.h"
#include "util/byte_search.h"

namespace parn {

// Finds the first "<A HREF=" in `line` and sets `url` to its URL and `text`
// to its link text. A URL in double quotes ends at the next double quote, any
// other at the next ">". The link text is what stands between the tag's ">"
// and the next "</A>", or the URL when that is missing or empty. Returns 0,
// or -1 with both empty when the line has no anchor, or the first one's URL
// has no end or is a jump within the page (url_is_in_page()).
int scan_anchor(std::string_view line, std::string_view* url, std::string_view* text);

// Finds the first "<H" in `line`, and sets `heading` to what stands between
// the next ">" and the "<" after it. Every tag whose name begins with H
// matches: H1 to H6, but also HTML, HEAD and HR. Returns 0, or -1 with
// `heading` empty when any of the three is missing.
int scan_heading(std::string_view line, std::string_view* heading);

// What scan_line_quickly() found in a line.
struct QuickScan {
  enum class Kind : unsigned char { kCareful, kAnchor, kHeading };
  Kind kind = Kind::kCareful;
  std::string_view text;  // the link text, or the heading
  std::string_view url;
};

// The quick twin of scan_anchor(), then scan_heading(), for the common lines
// of a page: the line from `pair`, its first "<A" or "<H", to `end`, its
// newline, with 128 readable bytes after it. It reads the 128 bytes after
// "<A HREF=", or from "<H", at once, and finds the fields in their bits with
// no search. An anchor is read when the line's first pair begins it, its URL
// ends, and its text is the URL or ends at the first "<" after its tag; a
// heading, when the line holds no "<A". No byte from the URL to the text's
// end, or of the heading, is a control byte (which sends a line the careful
// way). Any other line, or one that ends past those 128 bytes, is kCareful.
template <AnchorBits (*kAnchorBits)(const char*)>
[[gnu::always_inline]] inline QuickScan scan_line_quickly(const char* pair, const char* end) {
  using Bits = util::Bits128;
  struct Window {
    Bits double_quotes, opens, closes, capital_as, controls;
  };
  const auto window = [](const char* from) {
    const AnchorBits low = kAnchorBits(from);
    const AnchorBits high = kAnchorBits(from + 64);
    using util::join_bits;
    return Window{join_bits(low.double_quotes, high.double_quotes), join_bits(low.opens, high.opens),
                  join_bits(low.closes, high.closes), join_bits(low.capital_as, high.capital_as),
                  join_bits(low.controls, high.controls)};
  };
  const auto first = util::first_bit;
  const Bits kAll = ~Bits{0};
  const auto from_bit = [&](int bit) { return kAll << bit; };
  const auto after_bit = [&](int bit) { return kAll << bit << 1; };
  const auto before_bit = [&](int bit) { return ~from_bit(bit); };
  const auto stretch = [](const char* from, int begin, int end) {
    return std::string_view(from + begin, static_cast<std::size_t>(end - begin));
  };
  // The bytes of `text` as a word, the first the lowest, as a load reads them.
  const auto word = [](const char* at, auto bytes) {
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
  };
  const auto word_of = []<std::size_t N>(const char (&text)[N]) consteval {
    std::uint64_t bytes = 0;
    for (std::size_t i = N - 1; i-- > 0;) bytes = bytes << 8 | static_cast<unsigned char>(text[i]);
    return bytes;
  };
  constexpr std::uint64_t kAnchorStart = word_of("<A HREF=");
  constexpr std::uint32_t kAnchorEnd = static_cast<std::uint32_t>(word_of("</A>"));

  QuickScan found;
  if (pair[1] == 'A') {
    const char* const from = pair + 8;  // the URL, or its quote
    if (word(pair, std::uint64_t{}) != kAnchorStart || end - from >= 128) return found;
    // The newline, at `end`, is a control byte: fields found past it would
    // hold it, and the line goes the careful way. Only a text's end is
    // looked for in the line alone, since the text may be the URL.
    const Window bits = window(from);
    const Bits in_line = before_bit(static_cast<int>(end - from));
    const bool quoted = *from == '"';
    const int url_begin = quoted;
    // Chosen by a mask, not a branch: lines with and without quotes mix.
    const Bits quotes = Bits{0} - quoted;
    const Bits url_ends = ((bits.double_quotes & quotes) | (bits.closes & ~quotes)) & from_bit(url_begin);
    if (url_ends == 0 || from[url_begin] == '#') return found;
    const int url_end = first(url_ends);
    found.url = found.text = stretch(from, url_begin, url_end);
    // The tag ends at the first ">" from the URL's end: that end itself for
    // a URL without quotes.
    if (const Bits tag_ends = bits.closes & from_bit(url_end)) {
      const int tag_end = first(tag_ends);
      if (const Bits tags = bits.opens & in_line & after_bit(tag_end)) {
        const int close = first(tags);
        if (word(from + close, std::uint32_t{}) != kAnchorEnd) return found;
        if (close > tag_end + 1) found.text = stretch(from, tag_end + 1, close);
      }
    }
    const int fields_end = static_cast<int>(found.text.data() + found.text.size() - from);
    if (bits.controls & from_bit(url_begin) & before_bit(fields_end)) return found;
    found.kind = QuickScan::Kind::kAnchor;
    return found;
  }
  if (end - pair >= 128) return found;
  const Window bits = window(pair);
  const Bits in_line = before_bit(static_cast<int>(end - pair));
  if (bits.opens & bits.capital_as >> 1 & in_line) return found;
  const Bits tag_ends = bits.closes & in_line & from_bit(2);
  if (tag_ends == 0) return found;
  const int tag_end = first(tag_ends);
  // A heading found past the newline would hold it, as for an anchor.
  const Bits tags = bits.opens & after_bit(tag_end);
  if (tags == 0) return found;
  const int next = first(tags);
  if (bits.controls & after_bit(tag_end) & before_bit(next)) return found;
  found.text = stretch(pair, tag_end + 1, next);
  found.kind = QuickScan::Kind::kHeading;
  return found;
}

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_SCANNER_H_
