// The modern mode's tokenizer on any page, fed whole and in pieces of sizes
// the input chooses, with the page's address or without: never a crash,
// every field of a written line free of TAB, CR and LF and within the field
// limit, so that each line has exactly one TAB; every "&" of a field begins
// one of the five references of markup; with an address and no <base>, every
// URL but an empty one has a scheme unless the URL parser finds none in it
// either; and the same reports wherever the page is split.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "link_extractor/html/html_tokenizer.h"
#include "link_extractor/html/web_url.h"

namespace {

// The page's address, when the input asks for one, and whether links must
// come out with a scheme.
parn::WebUrl base;
char base_bytes[256];
bool urls_have_schemes = false;

void check(std::string_view field) {
  fuzz::require(field.find_first_of("\t\r\n") == std::string_view::npos,
                "no field holds a TAB, CR or LF");
  fuzz::require(field.size() <= parn::kFieldLimit, "a field is cut at the limit");
  fuzz::require_markup_references(field, "every & of a field begins a reference of markup");
}

// What the tokenizer reports, a line each, every field checked.
struct Recorder final : parn::LinkSink {
  std::string seen;
  void link(std::string_view text, std::string_view url) override;
  void heading(int rank, std::string_view text) override;
  void list(bool ends) override { seen += ends ? "/D\n" : "D\n"; }
};

void Recorder::link(std::string_view text, std::string_view url) {
  check(text);
  check(url);
  // (An empty href, which gives a link only in a bookmark file, stays empty;
  // one cut at the field limit may have been a URL before it was cut.)
  if (urls_have_schemes && !url.empty() && url.size() + 5 < parn::kFieldLimit && !parn::starts_with_scheme(url)) {
    // The tokenizer's room, so that a URL too long for it is none here too.
    static char bytes[parn::kFieldLimit];
    parn::WebUrl parsed;
    parsed.bytes = bytes;
    parsed.capacity = sizeof bytes;
    fuzz::require(!parn::parse_url(fuzz::with_markup_references_read(url), &base, &parsed),
                  "with an address, a URL has a scheme unless it is none");
  }
  seen += "L" + std::string(text) + "\t" + std::string(url) + "\n";
}

void Recorder::heading(int rank, std::string_view text) {
  check(text);
  fuzz::require(rank >= 1 && rank <= 6, "a heading's rank is that of <h1> to <h6>");
  seen += "H" + std::to_string(rank) + std::string(text) + "\n";
}

parn::HtmlTokenizer tokenizer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t seed = data[0];
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Odd seeds give the page an address.
  base.bytes = base_bytes;
  base.capacity = sizeof base_bytes;
  const parn::WebUrl* address = nullptr;
  if (seed & 1) {
    const char* const kBases[] = {"http://fuzz.test/a/b/c.html?q#f", "file:///usr/share/doc/p/index.html",
                                  "https://u@fuzz.test:8443/", "git://fuzz.test/a/"};
    if (!parn::parse_url(kBases[seed / 2 % 4], nullptr, &base)) fuzz::require(false, "the bases parse");
    address = &base;
  }
  std::string lowered(page);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  urls_have_schemes = address && lowered.find("base") == lowered.npos;
  const parn::PageFormat format = seed & 2 ? parn::PageFormat::kBookmarkFile : parn::PageFormat::kHtml;

  Recorder whole;
  tokenizer.begin(&whole, address, format);
  tokenizer.feed(page);
  tokenizer.finish();

  Recorder pieces;
  tokenizer.begin(&pieces, address, format);
  for (std::size_t at = 0, n = 0; at < page.size(); ++n) {
    const std::size_t piece = 1 + (seed * 7 + n * 13) % (1 + seed % 23);
    tokenizer.feed(page.substr(at, piece));
    at += piece;
  }
  tokenizer.finish();
  fuzz::require(whole.seen == pieces.seen, "the reports do not depend on the pieces");

  Recorder states;
  tokenizer.use_quick_paths(false);
  tokenizer.begin(&states, address, format);
  tokenizer.feed(page);
  tokenizer.finish();
  tokenizer.use_quick_paths(true);
  fuzz::require(whole.seen == states.seen, "the quick paths report what the states do");
  return 0;
}
