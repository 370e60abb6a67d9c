#include "link_extractor/html/page_reader.h"

namespace parn {

const PageSniff& PageReader::sniff(std::string_view head) { return page_ = sniff_page(head); }

void PageReader::begin(LinkSink* sink, const WebUrl* base) {
  charset_.begin(page_);
  tokenizer_.begin(sink, base, page_.format, &charset_);
}

void PageReader::put(std::string_view text) { tokenizer_.feed(text); }

void PageReader::finish() {
  charset_.finish(this);
  // The fields the tokenizer ends now may still need converting.
  tokenizer_.finish();
  charset_.end();
}

}  // namespace parn
