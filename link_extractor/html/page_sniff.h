// What a page is, told by its first bytes as a browser tells it for a file:
// its format (an HTML page, or a bookmark file, which says
// "<!DOCTYPE NETSCAPE-Bookmark-file-1>" first) and its encoding:
//   - a byte order mark decides first (UTF-8; UTF-16 is not read: the text
//     streams drop its CR bytes and end a line at a Ctrl-Z, which tears
//     UTF-16 apart);
//   - then a <meta charset> or <meta http-equiv="Content-Type"
//     content="...charset=..."> in the first kPrescanLength bytes, found
//     by HTML's prescan, its label read by the Encoding standard's table
//     (iso-8859-1 and us-ascii are windows-1252, euc-kr is the standard's
//     EUC-KR), and as HTML takes it: a UTF-16 label is UTF-8,
//     x-user-defined is windows-1252;
//   - else it is undecided, and the page's fields decide (page_charset.h).
// A declared charset that is not known is read as windows-1252, said on
// the warnings stream.
#ifndef LINK_EXTRACTOR_HTML_PAGE_SNIFF_H_
#define LINK_EXTRACTOR_HTML_PAGE_SNIFF_H_

#include <cstddef>
#include <string_view>

#include "link_extractor/html/encoding/encoding.h"

namespace parn {

// The bytes HTML's prescan looks at for a <meta> that names the charset.
constexpr std::size_t kPrescanLength = 1024;

// What kind of document the page is; each is read by rules of its own
// (link_collector.h).
enum class PageFormat : unsigned char {
  kHtml,
  kBookmarkFile,  // titles as written, its <dl> lists the folders'
};

enum class PageEncoding : unsigned char {
  kUtf8,         // a byte order mark or a declaration says UTF-8
  kUndecided,    // nothing says: the first field that is not ASCII decides
  kDeclared,     // another charset: `charset`
  kReplacement,  // the replacement encoding: a page of one U+FFFD
  kUtf16,        // a UTF-16 byte order mark: not read
};

struct PageSniff {
  PageFormat format = PageFormat::kHtml;
  PageEncoding encoding = PageEncoding::kUndecided;
  // With kDeclared: the charset, and the label the page gave it (printable
  // ASCII, cut short), for a warning.
  encoding::Encoding charset = encoding::Encoding::kWindows1252;
  const char* label = nullptr;
  // The bytes of the byte order mark at the head, which are no text.
  std::size_t mark_length = 0;
};

// Tells what the page whose first bytes are `head` is (all of them when the
// page is shorter than kPrescanLength), and says an unknown declared
// charset on the warnings stream. The result's strings stay good until the
// next call.
PageSniff sniff_page(std::string_view head);

// Says on the warnings stream that the charset `label` is not known and
// that the page is read as windows-1252.
void warn_unknown_charset(const char* label);

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_PAGE_SNIFF_H_
