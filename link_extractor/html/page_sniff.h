// What a page is, told by its first bytes as a browser tells it for a file:
// its format (an HTML page, or a bookmark file, which says
// "<!DOCTYPE NETSCAPE-Bookmark-file-1>" first) and its encoding:
//   - a byte order mark decides first (UTF-8; UTF-16 cannot be read through
//     the text streams, which drop CR bytes and end a line's text at a NUL);
//   - then a <meta charset> or <meta http-equiv="Content-Type"
//     content="...charset=..."> in the first kPrescanLength bytes, found
//     by HTML's prescan, its label read by the Encoding standard's table
//     (iso-8859-1 and us-ascii are windows-1252, euc-kr is code page 949,
//     a UTF-16 label is UTF-8);
//   - else it is undecided, and the page's fields decide (page_charset.h).
// A declared charset that is not known is read as windows-1252, said on
// the warnings stream.
#ifndef LINK_EXTRACTOR_HTML_PAGE_SNIFF_H_
#define LINK_EXTRACTOR_HTML_PAGE_SNIFF_H_

#include <cstddef>
#include <string_view>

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
  kDeclared,     // another charset, by its iconv name
  kReplacement,  // the replacement encoding: a page of one U+FFFD
  kUtf16,        // a UTF-16 byte order mark: not read
};

struct PageSniff {
  PageFormat format = PageFormat::kHtml;
  PageEncoding encoding = PageEncoding::kUndecided;
  // With kDeclared: iconv's name of the charset, and the label the page
  // gave it (printable ASCII, cut short), for a warning.
  const char* iconv_name = nullptr;
  const char* label = nullptr;
  // The bytes of the byte order mark at the head, which are no text.
  std::size_t mark_length = 0;
};

// Tells what the page whose first bytes are `head` is (all of them when the
// page is shorter than kPrescanLength), and says an unknown declared
// charset on the warnings stream. The result's strings stay good until the
// next call.
PageSniff sniff_page(std::string_view head);

// The name iconv knows windows-1252 by, which stands in for any charset not
// known.
extern const char kWindows1252[];

// Says on the warnings stream that the charset `label` is not known (or
// cannot be converted) and that the page is read as windows-1252.
void warn_unknown_charset(const char* label);

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_PAGE_SNIFF_H_
