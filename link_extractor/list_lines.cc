#include "link_extractor/list_lines.h"

#include <cstring>

namespace parn::list_lines {

namespace {

enum class Field : unsigned char { kText, kUrl };

// Copies `field` to `to` as a list line holds it, at most `room` bytes of it,
// the form of each byte whole or not at all; returns the bytes written.
std::size_t copy_safely(std::string_view field, Field kind, Markup markup, char* to,
                        std::size_t room) {
  std::size_t length = 0;
  for (const char byte : field) {
    std::string_view form(&byte, 1);
    if (breaks_line(byte)) {
      form = kind == Field::kText ? " " : "";
    } else if (markup == Markup::kEscaped) {
      if (byte == '<') form = "&lt;";
      if (byte == '>') form = "&gt;";
      if (byte == '"' && kind == Field::kUrl) form = "&quot;";
    }
    if (form.size() > room - length) break;
    std::memcpy(to + length, form.data(), form.size());
    length += form.size();
  }
  return length;
}

// The fields of the line being made safe; touched only by the lines that
// need it.
char safe_fields[kLinkRoom];

}  // namespace

void write_link_line_carefully(dos::Stream* out, std::string_view text, std::string_view url,
                               Markup markup) {
  // The URL takes its room first, so that the text is the one cut.
  const std::size_t url_length = copy_safely(url, Field::kUrl, markup, safe_fields, kLinkRoom);
  char* const text_at = safe_fields + url_length;
  const std::size_t text_length =
      copy_safely(text, Field::kText, markup, text_at, kLinkRoom - url_length);
  dos::write_fields<url_list::kLinkLine>(out, std::string_view(text_at, text_length),
                                         std::string_view(safe_fields, url_length));
}

void write_heading_line_carefully(dos::Stream* out, dos::Stream* log, std::string_view text,
                                  Markup markup) {
  const std::string_view safe(safe_fields,
                              copy_safely(text, Field::kText, markup, safe_fields, kHeadingRoom));
  dos::write_fields<url_list::kIncludePlaceholder>(out, safe);
  if (log) dos::write_fields<url_list::kIncludePlaceholder>(log, safe);
}

}  // namespace parn::list_lines
