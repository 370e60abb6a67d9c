// split_list_line on any line piece: the title is what stands before the
// first TAB, the href what stands after it up to the next newline, and a
// refusal means one of the two is missing.
#include <cstdint>
#include <cstring>
#include <string>

#include "bookmark_maker/url_list.h"
#include "fuzz/fuzz_support.h"
#include "text_stream/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= static_cast<size_t>(dos::kLineBufferSize)) size = dos::kLineBufferSize - 1;
  static char line[dos::kLineBufferSize];
  std::memcpy(line, data, size);
  line[size] = '\0';
  const std::string text(line);  // a NUL ends the line
  const char* title;
  const char* href;

  const int result = sorv::split_list_line(line, &title, &href);
  const std::size_t tab = text.find('\t');
  const std::size_t newline = tab == std::string::npos ? tab : text.find('\n', tab + 1);
  if (tab == std::string::npos || newline == std::string::npos) {
    fuzz::require(result == -1, "a line without TAB, or newline after it, is refused");
    return 0;
  }
  fuzz::require(result == 0, "a line with both is split");
  fuzz::require(text.substr(0, tab) == title, "the title stands before the first TAB");
  fuzz::require(text.substr(tab + 1, newline - tab - 1) == href,
                "the href runs from the TAB to the newline");
  return 0;
}
