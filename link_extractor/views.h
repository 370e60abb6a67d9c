// Stretches of byte views for parn's readers.
#ifndef LINK_EXTRACTOR_VIEWS_H_
#define LINK_EXTRACTOR_VIEWS_H_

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

}  // namespace parn

#endif  // LINK_EXTRACTOR_VIEWS_H_
