#include "bookmark_maker/url_list.h"

#include <cstring>

namespace sorv {

int split_list_line(char* line, const char** title, const char** href) {
  *title = "";
  *href = "";
  char* tab = std::strchr(line, '\t');
  if (!tab) return -1;
  char* newline = std::strchr(tab + 1, '\n');
  if (!newline) return -1;
  *tab = '\0';
  *newline = '\0';
  *title = line;
  *href = tab + 1;
  return 0;
}

}  // namespace sorv
