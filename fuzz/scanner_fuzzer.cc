// scan_anchor and scan_heading on any line: every result is a stretch of
// the line, the found/not-found result agrees with the outputs and with the
// marks on the line, and nothing found leaves empty outputs.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "link_extractor/html_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A line as the reader delivers it: shorter than the line buffer, a newline
  // only at its end.
  if (size >= static_cast<size_t>(dos::kLineBufferSize)) size = dos::kLineBufferSize - 1;
  if (const void* newline = std::memchr(data, '\n', size)) {
    size = static_cast<const uint8_t*>(newline) - data + 1;
  }
  static char line[dos::kLineBufferSize];
  std::memcpy(line, data, size);
  line[size] = '\0';
  static char url[parn::kResultSize];
  static char text[parn::kResultSize];
  const std::string whole(line);
  const std::size_t anchor = whole.find("<A HREF=");

  if (parn::scan_anchor(line, url, text) == 0) {
    fuzz::require(anchor != std::string::npos, "an anchor needs \"<A HREF=\"");
    const std::size_t url_at = whole.find(url, anchor + 8);
    fuzz::require(url_at == anchor + 8 || url_at == anchor + 9,
                  "the URL starts right after \"<A HREF=\" or its quote");
    fuzz::require(whole[anchor + 8] != '#' && whole.compare(anchor + 8, 2, "\"#") != 0,
                  "no URL begins with \"#\"");
    fuzz::require(whole.find(text) != std::string::npos, "the link text is a stretch");
    fuzz::require(text[0] != '\0' || url[0] == '\0', "an empty link text has an empty URL");
    fuzz::require(std::strchr(url, '\n') == nullptr && std::strchr(text, '\n') == nullptr,
                  "no result holds the newline");
  } else {
    fuzz::require(url[0] == '\0' && text[0] == '\0', "nothing found, nothing kept");
    const bool quoted = anchor != std::string::npos && whole[anchor + 8] == '"';
    const std::size_t url_at = anchor + (quoted ? 9 : 8);
    fuzz::require(anchor == std::string::npos || whole[url_at] == '#' ||
                      whole.find(quoted ? '"' : '>', url_at) == std::string::npos,
                  "an anchor is refused only when its URL begins with \"#\" or has no end");
  }

  const std::size_t start = whole.find("<H");
  if (parn::scan_heading(line, url) == 0) {
    const std::size_t tag_end = whole.find('>', start + 2);
    fuzz::require(start != std::string::npos && tag_end != std::string::npos,
                  "a heading needs \"<H\" and a \">\"");
    fuzz::require(whole.compare(tag_end + 1, std::strlen(url), url) == 0 &&
                      whole[tag_end + 1 + std::strlen(url)] == '<' &&
                      std::strchr(url, '<') == nullptr,
                  "the heading runs from the \">\" to the next \"<\"");
  } else {
    fuzz::require(url[0] == '\0', "no heading, nothing kept");
  }
  return 0;
}
