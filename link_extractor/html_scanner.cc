#include "link_extractor/html_scanner.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "link_extractor/byte_search.h"

namespace parn {

namespace {

constexpr char kAnchorStart[] = "<A HREF=";
constexpr char kAnchorEnd[] = "</A>";
constexpr char kHeadingStart[] = "<H";
constexpr char kInPageMark = '#';

// The first `needle` (two bytes or more) in [from, end), or null: a vector
// search for its first two bytes, then a compare of the rest. The lines are
// short and the needles begin with their most common byte, so a library
// search, with its call and its setup, costs more than the search itself.
// Its length is known when the program is compiled, so the compare of the
// rest is a few fixed loads.
template <std::size_t N>
const char* find(const char* from, const char* end, const char (&needle)[N]) {
  constexpr std::size_t size = N - 1;
  static_assert(size >= 2);
  if (end - from < static_cast<std::ptrdiff_t>(size)) return nullptr;
  const char* const last = end - size;  // the last place it can begin
  const auto rest_matches = [&](const char* at) {
    return std::memcmp(at + 2, needle + 2, size - 2) == 0;
  };
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(needle[0]);
  const __m128i seconds = _mm_set1_epi8(needle[1]);
  for (; last - from >= 16; from += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, firsts), _mm_cmpeq_epi8(after, seconds))));
    for (; bits; bits &= bits - 1) {
      const char* at = from + __builtin_ctz(bits);
      if (rest_matches(at)) return at;
    }
  }
#endif
  for (; from <= last; ++from) {
    if (from[0] == needle[0] && from[1] == needle[1] && rest_matches(from)) return from;
  }
  return nullptr;
}

// The first `byte` in [from, end), or null.
const char* find(const char* from, const char* end, char byte) {
  const char* hit = find_byte(from, end, byte);
  return hit < end ? hit : nullptr;
}

std::string_view stretch(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

int scan_anchor(std::string_view line, std::string_view* url, std::string_view* text) {
  *url = {};
  *text = {};
  const char* end = line.data() + line.size();
  const char* anchor = find(line.data(), end, kAnchorStart);
  if (!anchor) return -1;
  const char* url_begin = anchor + sizeof kAnchorStart - 1;
  char url_end_mark = '>';
  if (url_begin < end && *url_begin == '"') {
    ++url_begin;
    url_end_mark = '"';
  }
  // An in-page jump is no bookmark, and its "#" would make the list line a
  // directive that the page, not the user, wrote.
  if (url_begin < end && *url_begin == kInPageMark) return -1;
  const char* url_end = find(url_begin, end, url_end_mark);
  if (!url_end) return -1;
  *url = stretch(url_begin, url_end);

  // For a quoted URL this passes over any attributes after the closing quote.
  const char* tag_end = find(url_end, end, '>');
  const char* close = tag_end ? find(tag_end + 1, end, kAnchorEnd) : nullptr;
  *text = close && close != tag_end + 1 ? stretch(tag_end + 1, close) : *url;
  return 0;
}

int scan_heading(std::string_view line, std::string_view* heading) {
  *heading = {};
  const char* end = line.data() + line.size();
  const char* start = find(line.data(), end, kHeadingStart);
  if (!start) return -1;
  const char* tag_end = find(start + sizeof kHeadingStart - 1, end, '>');
  if (!tag_end) return -1;
  const char* next_tag = find(tag_end + 1, end, '<');
  if (!next_tag) return -1;
  *heading = stretch(tag_end + 1, next_tag);
  return 0;
}

}  // namespace parn
