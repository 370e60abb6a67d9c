#include "bookmark_maker/url_list.h"

#include <cstring>

namespace sorv {

int split_list_line(const char* line, char* title, char* href) {
  title[0] = '\0';
  href[0] = '\0';
  const char* tab = std::strchr(line, '\t');
  if (!tab) return -1;
  std::size_t title_length = static_cast<std::size_t>(tab - line);
  std::memcpy(title, line, title_length);
  title[title_length] = '\0';
  const char* newline = std::strchr(tab + 1, '\n');
  if (!newline) return -1;
  std::size_t href_length = static_cast<std::size_t>(newline - (tab + 1));
  std::memcpy(href, tab + 1, href_length);
  href[href_length] = '\0';
  return 0;
}

}  // namespace sorv
