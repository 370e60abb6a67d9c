// The classes of ASCII bytes that HTML and URLs are read by. Every byte
// that is not ASCII is in none of them, and lower() leaves it as it is.
#ifndef LINK_EXTRACTOR_HTML_HTML_CHARS_H_
#define LINK_EXTRACTOR_HTML_HTML_CHARS_H_

#include <string_view>

namespace parn {

// HTML's white space: space, TAB, LF, CR and form feed.
constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_digit(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr bool is_alphanumeric(char c) { return is_letter(c) || is_digit(c); }

// The letter in lower case; any other byte as it is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The reference that HTML text writes a markup byte as: "&amp;", "&lt;",
// "&gt;", "&quot;" or "&#39;" for "&", "<", ">", '"' and "'"; empty for any
// other byte. Every field parn writes as HTML text takes its forms from here;
// each writer says which of the five it escapes.
constexpr std::string_view markup_reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_HTML_CHARS_H_
