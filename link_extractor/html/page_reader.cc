#include "link_extractor/html/page_reader.h"

namespace parn {

namespace {

// The tokenizer as the charset's output. (Known to this file alone, which
// is built without run-time type information: no file built with it, as
// the tests and the fuzz targets are, meets a class whose type information
// is nowhere.)
class TokenizerInput final : public TextOutput {
 public:
  explicit TokenizerInput(HtmlTokenizer* tokenizer) : tokenizer_(tokenizer) {}
  void put(std::string_view text) override { tokenizer_->feed(text); }

 private:
  HtmlTokenizer* tokenizer_;
};

}  // namespace

const PageSniff& PageReader::sniff(std::string_view head) { return page_ = sniff_page(head); }

void PageReader::begin(LinkSink* sink, const WebUrl* base) {
  charset_.begin(page_);
  tokenizer_.begin(sink, base, page_.format, &charset_);
}

void PageReader::feed(std::string_view bytes) {
  if (charset_.passes_through()) return tokenizer_.feed(bytes);
  TokenizerInput input(&tokenizer_);
  charset_.convert(bytes, &input);
}

void PageReader::finish() {
  TokenizerInput input(&tokenizer_);
  charset_.finish(&input);
  tokenizer_.finish();
}

}  // namespace parn
