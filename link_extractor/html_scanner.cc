#include "link_extractor/html_scanner.h"

#include <cstring>

namespace parn {

namespace {

constexpr char kAnchorStart[] = "<A HREF=";
constexpr char kAnchorEnd[] = "</A>";
constexpr char kHeadingStart[] = "<H";
constexpr char kInPageMark = '#';

// The first `needle` in [from, end), or null. Much faster than strstr and
// memmem for these short needles that begin with the line's most common
// byte.
const char* find(const char* from, const char* end, const char* needle,
                 std::size_t needle_length) {
  while (static_cast<std::size_t>(end - from) >= needle_length) {
    const void* hit = std::memchr(from, needle[0], end - from - needle_length + 1);
    if (!hit) return nullptr;
    from = static_cast<const char*>(hit);
    if (from[1] == needle[1] && std::memcmp(from, needle, needle_length) == 0) {
      return from;
    }
    ++from;
  }
  return nullptr;
}

const char* find(const char* from, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, end - from));
}

void copy_stretch(const char* begin, const char* end, char* to) {
  std::size_t length = static_cast<std::size_t>(end - begin);
  std::memcpy(to, begin, length);
  to[length] = '\0';
}

}  // namespace

int scan_anchor(const char* line, char* url, char* text) {
  url[0] = '\0';
  text[0] = '\0';
  const char* end = line + std::strlen(line);
  const char* anchor = find(line, end, kAnchorStart, sizeof kAnchorStart - 1);
  if (!anchor) return -1;
  const char* url_begin = anchor + sizeof kAnchorStart - 1;
  char url_end_mark = '>';
  if (*url_begin == '"') {
    ++url_begin;
    url_end_mark = '"';
  }
  // An in-page jump is no bookmark, and its "#" would make the list line a
  // directive that the page, not the user, wrote.
  if (*url_begin == kInPageMark) return -1;
  const char* url_end = find(url_begin, end, url_end_mark);
  if (!url_end) return -1;
  copy_stretch(url_begin, url_end, url);

  // For a quoted URL this passes over any attributes after the closing quote.
  const char* tag_end = find(url_end, end, '>');
  const char* close =
      tag_end ? find(tag_end + 1, end, kAnchorEnd, sizeof kAnchorEnd - 1) : nullptr;
  if (close && close != tag_end + 1) {
    copy_stretch(tag_end + 1, close, text);
  } else {
    copy_stretch(url_begin, url_end, text);
  }
  return 0;
}

int scan_heading(const char* line, char* heading) {
  heading[0] = '\0';
  const char* end = line + std::strlen(line);
  const char* start = find(line, end, kHeadingStart, sizeof kHeadingStart - 1);
  if (!start) return -1;
  const char* tag_end = find(start + sizeof kHeadingStart - 1, end, '>');
  if (!tag_end) return -1;
  const char* next_tag = find(tag_end + 1, end, '<');
  if (!next_tag) return -1;
  copy_stretch(tag_end + 1, next_tag, heading);
  return 0;
}

}  // namespace parn
