// Stretches of byte views for parn's readers, and tables looked up by name.
#ifndef LINK_EXTRACTOR_HTML_VIEWS_H_
#define LINK_EXTRACTOR_HTML_VIEWS_H_

#include <cstddef>
#include <string_view>

namespace parn {

// The stretch of `s` from `from` (at most its size) of at most `count`
// bytes: substr() without the check that throws, whose exception would
// bring the C++ library into the program.
inline std::string_view slice(std::string_view s, std::size_t from,
                              std::size_t count = std::string_view::npos) {
  if (from > s.size()) from = s.size();
  if (count > s.size() - from) count = s.size() - from;
  return {s.data() + from, count};
}

// The entry of `table`, sorted by its zero-terminated `name` in byte order,
// whose name is `key`; null when there is none.
template <typename Entry, std::size_t kCount, std::size_t kNameSize>
const Entry* find_by_name(const Entry (&table)[kCount], const char (Entry::*name)[kNameSize],
                          std::string_view key) {
  std::size_t low = 0;
  std::size_t high = kCount;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const int order = key.compare(table[middle].*name);
    if (order == 0) return &table[middle];
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_VIEWS_H_
