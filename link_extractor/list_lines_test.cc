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

TEST(ListLines, EveryByteOfAFieldIsLookedAt) {
  check_every_place<Markup::kAsFound>("\t\r\n\x1a");
  check_every_place<Markup::kEscaped>("\t\x1a<>\"");
}

}  // namespace
