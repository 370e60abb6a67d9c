/*
 * Cuts a list line at its first TAB into two views of the line's own bytes, copying nothing.
 */
#include "bookmark_maker/list_line.h"

namespace sorv {

int split_list_line(const dos::Line& line, std::string_view* title, std::string_view* href) {
  const std::size_t tab = line.mark;
  const std::size_t length = line.text_length;
  // A mark at the text's end means no TAB was found.
  if (!line.newline || length != line.length || tab >= length) return -1;
  *title = std::string_view(line.bytes, tab);
  *href = std::string_view(line.bytes + tab + 1, length - tab - 1);
  if (href->starts_with(url_list::kIncludeDirective)) {
    line.bytes[tab] = '\0';
    line.bytes[length] = '\0';
  }
  return 0;
}

}  // namespace sorv
