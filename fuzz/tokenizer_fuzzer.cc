// The modern mode's tokenizer on any page, fed whole and in pieces of sizes
// the input chooses: never a crash, every field of a written line free of
// TAB, CR and LF and within the field limit, so that each line has exactly
// one TAB, and the same reports wherever the page is split.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "link_extractor/html_tokenizer.h"

namespace {

void check(std::string_view field) {
  fuzz::require(field.find_first_of("\t\r\n") == std::string_view::npos,
                "no field holds a TAB, CR or LF");
  fuzz::require(field.size() <= parn::kFieldLimit, "a field is cut at the limit");
}

void record_link(void* seen, std::string_view text, std::string_view url) {
  check(text);
  check(url);
  *static_cast<std::string*>(seen) += "L" + std::string(text) + "\t" + std::string(url) + "\n";
}

void record_heading(void* seen, std::string_view text) {
  check(text);
  *static_cast<std::string*>(seen) += "H" + std::string(text) + "\n";
}

parn::HtmlTokenizer tokenizer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t seed = data[0];
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string whole;
  const parn::LinkSink whole_sink{&whole, record_link, record_heading};
  tokenizer.begin(&whole_sink);
  tokenizer.feed(page);
  tokenizer.finish();

  std::string pieces;
  const parn::LinkSink pieces_sink{&pieces, record_link, record_heading};
  tokenizer.begin(&pieces_sink);
  for (std::size_t at = 0, n = 0; at < page.size(); ++n) {
    const std::size_t piece = 1 + (seed * 7 + n * 13) % (1 + seed % 23);
    tokenizer.feed(page.substr(at, piece));
    at += piece;
  }
  tokenizer.finish();
  fuzz::require(whole == pieces, "the reports do not depend on the pieces");
  return 0;
}
