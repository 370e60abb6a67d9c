#include "bookmark_maker/url_list.h"

#include <cstring>

namespace sorv {

int split_list_line(char* line, std::size_t length, std::string_view* title,
                    std::string_view* href) {
  if (length == 0 || line[length - 1] != '\n') return -1;
  char* tab = static_cast<char*>(std::memchr(line, url_list::kFieldSeparator, length - 1));
  if (!tab) return -1;
  *tab = '\0';
  line[length - 1] = '\0';
  *title = std::string_view(line, static_cast<std::size_t>(tab - line));
  *href = std::string_view(tab + 1, static_cast<std::size_t>(line + length - 1 - (tab + 1)));
  return 0;
}

}  // namespace sorv
