// The HTML line scanner: finds, in one line of a page, the first anchor (its
// URL and link text) or the heading text. It matches fixed byte sequences,
// exactly and case-sensitively, and never joins a line with the next.
#ifndef LINK_EXTRACTOR_HTML_SCANNER_H_
#define LINK_EXTRACTOR_HTML_SCANNER_H_

#include "text_stream/text_stream.h"

namespace parn {

// Every result is a stretch of the line, so a buffer of the line buffer's
// size holds any of them whole.
constexpr int kResultSize = dos::kLineBufferSize;

// Finds the first "<A HREF=" in the zero-terminated `line` (shorter than
// kResultSize) and copies its URL into `url` and its link text into `text`,
// both kResultSize bytes. A URL in double quotes ends at the next double
// quote, any other at the next ">". The link text is what stands between the
// tag's ">" and the next "</A>", or the URL when that is missing or empty.
// Returns 0, or -1 with both buffers empty when the line has no anchor, or
// the first one's URL begins with "#" (a jump within the page) or has no end.
int scan_anchor(const char* line, char* url, char* text);

// Finds the first "<H" in `line`, and copies into `heading` (kResultSize
// bytes) what stands between the next ">" and the "<" after it. Every tag
// whose name begins with H matches: H1 to H6, but also HTML, HEAD and HR.
// Returns 0, or -1 with `heading` empty when any of the three is missing.
int scan_heading(const char* line, char* heading);

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_SCANNER_H_
