// scan_anchor and scan_heading on any line: every result is the stretch of
// the line that the same search with the string's own finds, and nothing
// found leaves empty outputs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "link_extractor/html_scanner.h"
#include "text_stream/text_stream.h"

namespace {

// The bytes that a list line drops from a URL.
constexpr const char* kDropped = "\t\r\n\x1a";

// True when `part` lies inside `whole`, as the scanner's results must.
bool inside(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() &&
                          part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A line's text as the reader delivers it: shorter than the line buffer, a
  // newline only at its end, no NUL.
  std::string_view line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, std::min(line.find('\0'), line.size()));
  if (line.size() >= static_cast<size_t>(dos::kLineBufferSize)) {
    line = line.substr(0, dos::kLineBufferSize - 1);
  }
  line = line.substr(0, std::min(line.find('\n'), line.size() - 1) + 1);
  const std::string whole(line);  // a copy of its own, past whose end nothing is read
  line = whole;
  const std::size_t anchor = whole.find("<A HREF=");
  std::string_view url = "junk";
  std::string_view text = "junk";

  if (parn::scan_anchor(line, &url, &text) == 0) {
    fuzz::require(anchor != std::string::npos, "an anchor needs \"<A HREF=\"");
    // The same search, done with the string's own.
    const bool quoted = anchor + 8 < whole.size() && whole[anchor + 8] == '"';
    const std::size_t url_at = anchor + (quoted ? 9 : 8);
    const std::size_t url_end = whole.find(quoted ? '"' : '>', url_at);
    fuzz::require(url_end != std::string::npos && url == std::string_view(whole).substr(url_at, url_end - url_at),
                  "the URL runs from \"<A HREF=\" or its quote to its end mark");
    fuzz::require(!url.substr(std::min(url.find_first_not_of(kDropped), url.size())).starts_with('#'),
                  "no URL begins with \"#\", the bytes dropped from it passed over");
    const std::size_t tag_end = whole.find('>', url_end);
    const std::size_t close = tag_end == std::string::npos ? tag_end : whole.find("</A>", tag_end + 1);
    const std::string_view expected_text =
        close != std::string::npos && close != tag_end + 1
            ? std::string_view(whole).substr(tag_end + 1, close - tag_end - 1)
            : url;
    fuzz::require(text.data() == expected_text.data() && text.size() == expected_text.size(),
                  "the link text runs from the tag's end to the first \"</A>\", or is the URL");
    fuzz::require(url.find('\n') == url.npos && text.find('\n') == text.npos,
                  "no result holds the newline");
  } else {
    fuzz::require(url.empty() && text.empty(), "nothing found, nothing kept");
    const bool quoted = anchor != std::string::npos && anchor + 8 < whole.size() &&
                        whole[anchor + 8] == '"';
    const std::size_t url_at = anchor + (quoted ? 9 : 8);
    const std::size_t first = whole.find_first_not_of(kDropped, url_at);
    fuzz::require(anchor == std::string::npos ||
                      (first != std::string::npos && whole[first] == '#') ||
                      whole.find(quoted ? '"' : '>', url_at) == std::string::npos,
                  "an anchor is refused only when its URL begins with \"#\" (the bytes dropped "
                  "from it passed over) or has no end");
  }

  const std::size_t start = whole.find("<H");
  std::string_view heading = "junk";
  if (parn::scan_heading(line, &heading) == 0) {
    const std::size_t tag_end = whole.find('>', start + 2);
    fuzz::require(start != std::string::npos && tag_end != std::string::npos,
                  "a heading needs \"<H\" and a \">\"");
    fuzz::require(inside(heading, line) && heading.data() == line.data() + tag_end + 1 &&
                      whole[tag_end + 1 + heading.size()] == '<' &&
                      heading.find('<') == heading.npos,
                  "the heading runs from the \">\" to the next \"<\"");
  } else {
    fuzz::require(heading.empty(), "no heading, nothing kept");
  }
  return 0;
}
