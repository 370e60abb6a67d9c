#include "link_extractor/html_scanner.h"

#include <cstring>

namespace parn {

namespace {

constexpr char kAnchorStart[] = "<A HREF=";
constexpr char kAnchorEnd[] = "</A>";
constexpr char kHeadingStart[] = "<H";

void copy_stretch(const char* begin, const char* end, char* to) {
  std::size_t length = static_cast<std::size_t>(end - begin);
  std::memcpy(to, begin, length);
  to[length] = '\0';
}

}  // namespace

int scan_anchor(const char* line, char* url, char* text) {
  url[0] = '\0';
  text[0] = '\0';
  const char* anchor = std::strstr(line, kAnchorStart);
  if (!anchor) return -1;
  const char* url_begin = anchor + sizeof kAnchorStart - 1;
  char url_end_mark = '>';
  if (*url_begin == '"') {
    ++url_begin;
    url_end_mark = '"';
  }
  const char* url_end = std::strchr(url_begin, url_end_mark);
  if (!url_end) return -1;
  copy_stretch(url_begin, url_end, url);

  // For a quoted URL this passes over any attributes after the closing quote.
  const char* tag_end = std::strchr(url_end, '>');
  const char* close = tag_end ? std::strstr(tag_end + 1, kAnchorEnd) : nullptr;
  if (close && close != tag_end + 1) {
    copy_stretch(tag_end + 1, close, text);
  } else {
    copy_stretch(url_begin, url_end, text);
  }
  return 0;
}

int scan_heading(const char* line, char* heading) {
  heading[0] = '\0';
  const char* start = std::strstr(line, kHeadingStart);
  if (!start) return -1;
  const char* tag_end = std::strchr(start + sizeof kHeadingStart - 1, '>');
  if (!tag_end) return -1;
  const char* next_tag = std::strchr(tag_end + 1, '<');
  if (!next_tag) return -1;
  copy_stretch(tag_end + 1, next_tag, heading);
  return 0;
}

}  // namespace parn
