/*
 * Runs split_list_line() over a table of lines and checks its result, its two fields and what it
 * did to the bytes. line_of() takes the reader's part, working out the newline flag, the lengths
 * and the mark from a string that must outlive the fields cut from it.
 */
#include "bookmark_maker/list_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The line the reader delivers for `bytes`, in place: a "\n" or "\r\n" at
// the end is its newline.
dos::Line line_of(std::string& bytes) {
  // The loops below count up from the text length and mark a new Line holds, so both must start at
  // zero.
  dos::Line line;
  line.bytes = bytes.data();
  line.newline = bytes.ends_with('\n');
  // A CR LF takes two off: a 25-byte line keeps 23.
  line.length = bytes.size() - line.newline - (bytes.ends_with("\r\n") ? 1 : 0);
  while (line.text_length < line.length && bytes[line.text_length] != '\0') ++line.text_length;
  while (line.mark < line.text_length && bytes[line.mark] != '\t') ++line.mark;
  return line;
}

struct SplitCase {
  std::string line;
  int result;
  const char* title;
  const char* href;
};

TEST(SplitListLine, FieldsAroundTheFirstTab) {
  const std::string long_title(300000, 't');
  const std::string long_href(700000, 'h');
  const SplitCase cases[] = {
      {"Tools\ttools.htm\n", 0, "Tools", "tools.htm"},
      {"a\tb\tc\n", 0, "a", "b\tc"},
      {"\tpage.htm\n", 0, "", "page.htm"},
      {"Name\t\n", 0, "Name", ""},
      {" Name \t page.htm \n", 0, " Name ", " page.htm "},
      {"Heading\t#include=\n", 0, "Heading", "#include="},
      {"Folder\t#include= sub.txt\n", 0, "Folder", "#include= sub.txt"},
      {"Folder\t#include=sub.txt\r\n", 0, "Folder", "#include=sub.txt"},
      {"Tools\ttools.htm\r\n", 0, "Tools", "tools.htm"},
      {"Note\t#comment\n", 0, "Note", "#comment"},
      {long_title + "\t" + long_href + "\n", 0, long_title.c_str(), long_href.c_str()},
      {"\n", -1, nullptr, nullptr},
      {"no tab here\n", -1, nullptr, nullptr},
      {"Name\tpage.htm", -1, nullptr, nullptr},
      {std::string("Name\tpa\0ge.htm\n", 15), -1, nullptr, nullptr},
      {std::string("Na\0me\tpage.htm\n", 15), -1, nullptr, nullptr},
      {"", -1, nullptr, nullptr},
  };
  for (const SplitCase& c : cases) {
    // Split a copy: an include line is written to, and the original is needed whole for the
    // comparison below.
    std::string line = c.line;
    std::string_view title;
    std::string_view href;
    ASSERT_EQ(c.result, sorv::split_list_line(line_of(line), &title, &href)) << c.line;
    if (c.result != 0) continue;
    EXPECT_EQ(c.title, title) << c.line;
    EXPECT_EQ(c.href, href) << c.line;
    if (href.starts_with("#include=")) {
      // These bytes were the TAB and the newline's first byte; in the include case with CR LF the
      // second zero replaces the CR at index 23.
      EXPECT_EQ('\0', title.data()[title.size()]) << "an include line's fields are zero-terminated";
      EXPECT_EQ('\0', href.data()[href.size()]) << "an include line's fields are zero-terminated";
    } else {
      EXPECT_EQ(c.line, line) << "any other line is left as it stands";
    }
  }
}

}  // namespace
