// split_list_line on any line piece: the title is what stands before the
// first TAB, the href what stands after it up to the next newline, and a
// refusal means one of the two is missing; an include line's fields are
// zero-terminated, any other line is left as it stands.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "bookmark_maker/url_list.h"
#include "fuzz/fuzz_support.h"
#include "text_stream/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A piece's text as the reader delivers it: a newline only at its end.
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = text.find('\n');
  if (newline != std::string::npos) text.resize(newline + 1);
  std::string line = text;
  std::string_view title;
  std::string_view href;

  const std::size_t tab = text.find('\t');
  const int result =
      sorv::split_list_line(line.data(), line.size(), std::min(tab, line.size()), &title, &href);
  if (tab == std::string::npos || text.empty() || text.back() != '\n') {
    fuzz::require(result == -1, "a line without TAB, or newline after it, is refused");
    return 0;
  }
  fuzz::require(result == 0, "a line with both is split");
  fuzz::require(text.substr(0, tab) == title, "the title stands before the first TAB");
  fuzz::require(text.substr(tab + 1, text.size() - tab - 2) == href,
                "the href runs from the TAB to the newline");
  if (href.starts_with("#include=")) {
    fuzz::require(title.data()[title.size()] == '\0' && href.data()[href.size()] == '\0',
                  "an include line's fields are zero-terminated in place");
  } else {
    fuzz::require(line == text, "any other line is left as it stands");
  }
  return 0;
}
