// The HTML line scanner: finds, in one line of a page, the first anchor (its
// URL and link text) or the heading text. It matches fixed byte sequences,
// exactly and case-sensitively, and never joins a line with the next. Its
// results are stretches of the line, views that stay valid as long as it.
#ifndef LINK_EXTRACTOR_HTML_SCANNER_H_
#define LINK_EXTRACTOR_HTML_SCANNER_H_

#include <string_view>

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

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_SCANNER_H_
