// A whole page read as HTML: what it is told by its head (page_sniff.h),
// its bytes made UTF-8 (page_charset.h), the text fed to the tokenizer
// (html_tokenizer.h), which reports its links and headings to a LinkSink.
// The text goes one way, from the charset to the tokenizer; the collector
// asks the charset for the fields it converts.
//
// The reader takes nothing from the heap; its buffers are large, so it
// lives in static storage.
#ifndef LINK_EXTRACTOR_HTML_PAGE_READER_H_
#define LINK_EXTRACTOR_HTML_PAGE_READER_H_

#include <string_view>

#include "link_extractor/html/html_tokenizer.h"
#include "link_extractor/html/page_charset.h"
#include "link_extractor/html/page_sniff.h"

namespace parn {

class PageReader {
 public:
  // Tells what the page whose first bytes are `head` is (sniff_page()).
  const PageSniff& sniff(std::string_view head);
  // Starts the page sniffed, which must not be kUtf16, reporting to `sink`
  // with `base` (or null) its address; both must outlive the page.
  void begin(LinkSink* sink, const WebUrl* base);
  // Takes the next bytes of the page, from the head after its byte order
  // mark.
  void feed(std::string_view bytes);
  // Ends the page: an open link or heading is reported.
  void finish();

 private:
  PageSniff page_;
  PageCharset charset_;
  HtmlTokenizer tokenizer_;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_PAGE_READER_H_
