#include "link_extractor/html_scanner.h"

#include <cstring>

namespace parn {

namespace {

constexpr std::string_view kAnchorStart = "<A HREF=";
constexpr std::string_view kAnchorEnd = "</A>";
constexpr std::string_view kHeadingStart = "<H";
constexpr char kInPageMark = '#';

// The first `needle` in [from, end), or null. Much faster than strstr and
// memmem for these short needles that begin with the line's most common
// byte.
const char* find(const char* from, const char* end, std::string_view needle) {
  while (static_cast<std::size_t>(end - from) >= needle.size()) {
    const void* hit = std::memchr(from, needle[0], end - from - needle.size() + 1);
    if (!hit) return nullptr;
    from = static_cast<const char*>(hit);
    if (from[1] == needle[1] && std::memcmp(from, needle.data(), needle.size()) == 0) {
      return from;
    }
    ++from;
  }
  return nullptr;
}

const char* find(const char* from, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, end - from));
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
  const char* url_begin = anchor + kAnchorStart.size();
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
  const char* tag_end = find(start + kHeadingStart.size(), end, '>');
  if (!tag_end) return -1;
  const char* next_tag = find(tag_end + 1, end, '<');
  if (!next_tag) return -1;
  *heading = stretch(tag_end + 1, next_tag);
  return 0;
}

}  // namespace parn
