#include "link_extractor/html_scanner.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "link_extractor/byte_search.h"
#include "link_extractor/list_lines.h"

namespace parn {

namespace {

constexpr char kAnchorStart[] = "<A HREF=";
constexpr char kAnchorEnd[] = "</A>";
constexpr char kHeadingStart[] = "<H";

// The first `needle` (two bytes or more) in [from, end), or null: a vector
// search for its first two bytes, then a compare of the rest. The lines are
// short and the needles begin with their most common byte, so a library
// search, with its call and its setup, costs more than the search itself.
// Its length is known when the program is compiled, so the compare of the
// rest is a few fixed loads. The bytes from `line`, at or before `from`, may
// be read too: a short stretch at the end of a line is searched with one load
// that begins before it.
template <std::size_t N>
const char* find(const char* line, const char* from, const char* end, const char (&needle)[N]) {
  constexpr std::size_t size = N - 1;
  static_assert(size >= 2);
  if (end - from < static_cast<std::ptrdiff_t>(size)) return nullptr;
  const char* const last = end - size;  // the last place it can begin
  const auto rest_matches = [&](const char* at) {
    return std::memcmp(at + 2, needle + 2, size - 2) == 0;
  };
#if defined(__SSE2__)
  if (last - line >= 15) {
    const __m128i firsts = _mm_set1_epi8(needle[0]);
    const __m128i seconds = _mm_set1_epi8(needle[1]);
    // The first of the 16 places from `at` where the needle stands, or null;
    // `bits` keeps the places looked at.
    const auto match_in = [&](const char* at, unsigned bits) -> const char* {
      bits &= equal_bits(at, firsts) & equal_bits(at + 1, seconds);
      for (; bits; bits &= bits - 1) {
        if (rest_matches(at + __builtin_ctz(bits))) return at + __builtin_ctz(bits);
      }
      return nullptr;
    };
    for (; last - from >= 16; from += 16) {
      if (const char* hit = match_in(from, ~0u)) return hit;
    }
    // The last places in one step, which may begin before `from`.
    const char* const at = last - 15;
    return match_in(at, ~0u << (from - at));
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
  const char* anchor = find(line.data(), line.data(), end, kAnchorStart);
  if (!anchor) return -1;
  const char* url_begin = anchor + sizeof kAnchorStart - 1;
  char url_end_mark = '>';
  if (url_begin < end && *url_begin == '"') {
    ++url_begin;
    url_end_mark = '"';
  }
  const char* url_end = find(url_begin, end, url_end_mark);
  if (!url_end || url_is_in_page(stretch(url_begin, url_end))) return -1;
  *url = stretch(url_begin, url_end);

  // For a quoted URL this passes over any attributes after the closing quote.
  const char* tag_end = find(url_end, end, '>');
  const char* close = tag_end ? find(line.data(), tag_end + 1, end, kAnchorEnd) : nullptr;
  *text = close && close != tag_end + 1 ? stretch(tag_end + 1, close) : *url;
  return 0;
}

int scan_heading(std::string_view line, std::string_view* heading) {
  *heading = {};
  const char* end = line.data() + line.size();
  const char* start = find(line.data(), line.data(), end, kHeadingStart);
  if (!start) return -1;
  const char* tag_end = find(start + sizeof kHeadingStart - 1, end, '>');
  if (!tag_end) return -1;
  const char* next_tag = find(tag_end + 1, end, '<');
  if (!next_tag) return -1;
  *heading = stretch(tag_end + 1, next_tag);
  return 0;
}

}  // namespace parn
