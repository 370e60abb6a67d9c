/*
 * Splits a list line by offset arithmetic alone, copying no bytes.
 */
#include "bookmark_maker/url_list.h"

namespace sorv {

int split_list_line(char* line, std::size_t length, std::size_t tab, std::string_view* title,
                    std::string_view* href) {
  // Testing for zero first keeps length - 1 from wrapping; "a\tb\n" (length 4, tab 1) passes and
  // gives a one-byte href.
  if (length == 0 || line[length - 1] != '\n' || tab >= length - 1) return -1;
  *title = std::string_view(line, tab);
  *href = std::string_view(line + tab + 1, length - tab - 2);
  if (href->starts_with(url_list::kIncludeDirective)) {
    line[tab] = '\0';
    line[length - 1] = '\0';
  }
  return 0;
}

}  // namespace sorv
