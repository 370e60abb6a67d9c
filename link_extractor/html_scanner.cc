/*
 * Cuts a link or a heading out of one line by a chain of forward searches, each picking up from
 * where the one before stopped. A search that finds nothing gives `end`, so that value means a
 * miss. The outputs are emptied first and set only once the checks pass, so a refusal leaves them
 * empty.
 */
#include "link_extractor/html_scanner.h"

#include <cstddef>

#include "link_extractor/list_lines.h"
#include "util/byte_search.h"

namespace parn {

namespace {

constexpr char kAnchorStart[] = "<A HREF=";
constexpr char kAnchorEnd[] = "</A>";
constexpr char kHeadingStart[] = "<H";

std::string_view stretch(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

int scan_anchor(std::string_view line, std::string_view* url, std::string_view* text) {
  *url = {};
  *text = {};
  const char* end = line.data() + line.size();
  const char* anchor = util::find_needle(line.data(), line.data(), end, kAnchorStart);
  if (anchor == end) return -1;
  // sizeof counts the terminating zero, so 9 - 1 skips the 8 characters of the start.
  const char* url_begin = anchor + sizeof kAnchorStart - 1;
  char url_end_mark = '>';
  if (url_begin < end && *url_begin == '"') {
    ++url_begin;
    url_end_mark = '"';
  }
  const char* url_end = util::find_byte(url_begin, end, url_end_mark);
  if (url_end == end || url_is_in_page(stretch(url_begin, url_end))) return -1;
  *url = stretch(url_begin, url_end);

  // For a quoted URL this passes over any attributes after the closing quote.
  const char* tag_end = util::find_byte(url_end, end, '>');
  // Without a ">" no search is made, since tag_end + 1 would lie past the end.
  const char* close =
      tag_end != end ? util::find_needle(line.data(), tag_end + 1, end, kAnchorEnd) : end;
  *text = close != end && close != tag_end + 1 ? stretch(tag_end + 1, close) : *url;
  return 0;
}

int scan_heading(std::string_view line, std::string_view* heading) {
  *heading = {};
  const char* end = line.data() + line.size();
  const char* start = util::find_needle(line.data(), line.data(), end, kHeadingStart);
  if (start == end) return -1;
  const char* tag_end = util::find_byte(start + sizeof kHeadingStart - 1, end, '>');
  if (tag_end == end) return -1;
  const char* next_tag = util::find_byte(tag_end + 1, end, '<');
  // In "<H2></H2>" the "<" stands at tag_end + 1, which gives an empty heading and still returns
  // 0.
  if (next_tag == end) return -1;
  *heading = stretch(tag_end + 1, next_tag);
  return 0;
}

}  // namespace parn
