#include "link_extractor/list_lines.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support/test_support.h"

namespace {

using parn::Markup;

// What a byte of a field becomes in a list line.
std::string form_of(char byte, bool is_text, Markup markup) {
  if (byte == '\t' || byte == '\r' || byte == '\n' || byte == '\x1a') return is_text ? " " : "";
  if (markup == Markup::kEscaped && byte == '<') return "&lt;";
  if (markup == Markup::kEscaped && byte == '>') return "&gt;";
  if (markup == Markup::kEscaped && byte == '"' && !is_text) return "&quot;";
  return std::string(1, byte);
}

// Fields of every length up to three of the widest loads, with a byte that
// needs care at each place: the quick look must see every byte of a field.
template <Markup kMarkup>
void check_every_place(const char* bytes) {
  const test_support::TempDir dir;
  dos::Stream* out = dos::open_write((dir / "list.txt").c_str());
  ASSERT_NE(nullptr, out);
  std::string expected;
  for (const char* byte = bytes; *byte; ++byte) {
    for (std::size_t length = 1; length <= 48; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string field(length, 'f');
        field[at] = *byte;
        // In the default mode both fields are stretches of one line, the
        // text after the URL.
        const std::string text_last = "u\">" + field;
        const std::string url_first = field + "\">t";
        const std::string_view text_line(text_last);
        const std::string_view url_line(url_first);
        parn::write_link_line<kMarkup>(out, text_line.substr(3), text_line.substr(0, 1));
        parn::write_link_line<kMarkup>(out, url_line.substr(length + 2), url_line.substr(0, length));
        parn::write_heading_line<kMarkup>(out, nullptr, field);
        const std::string head(at, 'f');
        const std::string tail(length - at - 1, 'f');
        const std::string text = head + form_of(*byte, true, kMarkup) + tail;
        expected += text + "\tu\r\n";
        expected += "t\t" + head + form_of(*byte, false, kMarkup) + tail + "\r\n";
        expected += text + "\t#include=\r\n";
      }
    }
  }
  ASSERT_EQ(0, dos::close(out));
  EXPECT_EQ(expected, dir.read("list.txt"));
}

// In the modern mode every field is UTF-8: what is not becomes U+FFFD, one
// for each lead byte with the continuation bytes that fit it, as the
// Encoding standard's decoder reads it, wherever it stands in a field of any
// length; a line too long loses whole characters.
TEST(ListLines, ModernFieldsAreUtf8) {
  const std::string kFffd = "\xEF\xBF\xBD";
  const struct {
    std::string field;
    std::string written;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE9t\xE9", kFffd + "t" + kFffd},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // a surrogate
      {"a\xE2\x82", "a" + kFffd},                  // cut short
      {"\xC0\xAF", kFffd + kFffd},                 // too long a form
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"\xE2\x82\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},
  };
  const test_support::TempDir dir;
  dos::Stream* out = dos::open_write((dir / "list.txt").c_str());
  ASSERT_NE(nullptr, out);
  std::string expected;
  for (const auto& c : cases) {
    for (const std::size_t padding : {0, 5, 13, 20}) {
      const std::string pad(padding, 'p');
      const std::string field = pad + c.field + pad;
      const std::string written = pad + c.written + pad;
      parn::write_link_line<Markup::kEscaped>(out, field, field);
      parn::write_heading_line<Markup::kEscaped>(out, nullptr, field);
      expected += written + "\t" + written + "\r\n" + written + "\t#include=\r\n";
    }
  }
  ASSERT_EQ(0, dos::close(out));
  EXPECT_EQ(test_support::visible(expected), test_support::visible(dir.read("list.txt")));
  // A link line one byte too long for its last character loses all of it.
  out = dos::open_write((dir / "long.txt").c_str());
  const std::string text = std::string(parn::list_lines::kLinkRoom - 2, 't');
  parn::write_link_line<Markup::kEscaped>(out, text + "\xC3\xA9", "u");
  ASSERT_EQ(0, dos::close(out));
  EXPECT_TRUE(text + "\tu\r\n" == dir.read("long.txt"));
}

TEST(ListLines, EveryByteOfAFieldIsLookedAt) {
  check_every_place<Markup::kAsFound>("\t\r\n\x1a");
  check_every_place<Markup::kEscaped>("\t\x1a<>\"");
}

}  // namespace
