/*
 * Cuts a line at the TAB the reader marked, tries the text after a second TAB as attributes, and
 * zero-terminates an include line last, since where its href ends depends on whether those
 * attributes were accepted.
 */
#include "bookmark_maker/list_line.h"

namespace sorv {

int split_list_line(const dos::Line& line, std::string_view* title, std::string_view* href,
                    url_list::Attributes* attributes) {
  const std::size_t tab = line.mark;
  const std::size_t length = line.text_length;
  if (!line.newline || length != line.length || tab >= length) return -1;
  *title = std::string_view(line.bytes, tab);
  *href = std::string_view(line.bytes + tab + 1, length - tab - 1);
  attributes->any = false;
  const bool include = href->starts_with(url_list::kIncludeDirective);
  if (include || !href->starts_with(url_list::kDirectiveMark)) {
    const std::size_t second = href->find(url_list::kFieldSeparator);
    const url_list::Holder holder = include ? url_list::Holder::kFolder : url_list::Holder::kBookmark;
    if (second == href->npos) {
      // the common line: no third field
    } else if (url_list::read_attributes({href->data() + second + 1, href->size() - second - 1}, holder,
                                         attributes)) {
      *href = {href->data(), second};
    } else {
      attributes->any = false;
    }
  }
  if (include) {
    line.bytes[tab] = '\0';
    // The byte zeroed is the second TAB when attributes were read, otherwise the first byte of the
    // line ending, which the newline check above has shown to exist.
    line.bytes[tab + 1 + href->size()] = '\0';
  }
  return 0;
}

}  // namespace sorv
