#include "bookmark_maker/list_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The line the reader delivers for `bytes`, in place: a "\n" or "\r\n" at
// the end is its newline.
dos::Line line_of(std::string& bytes) {
  // Both scans below count up from the values a fresh Line starts with, so they rely on
  // text_length and mark beginning at zero.
  dos::Line line;
  line.bytes = bytes.data();
  line.newline = bytes.ends_with('\n');
  // The "\n" takes one byte off and a "\r" before it another: "Tools\ttools.htm\r\n" has 17 bytes
  // and gets length 15. A "\r" with no "\n" after it stays part of the text.
  line.length = bytes.size() - line.newline - (bytes.ends_with("\r\n") ? 1 : 0);
  while (line.text_length < line.length && bytes[line.text_length] != '\0') ++line.text_length;
  while (line.mark < line.text_length && bytes[line.mark] != '\t') ++line.mark;
  // With no TAB in the text, mark ends equal to text_length, which the split refuses. For
  // "Na\0me\tpage.htm\n" both stop at 2 while length is 14, so the TAB behind the NUL is not
  // found.
  return line;
}

// One line and what its split must give; title and href are null in the rows whose result is -1,
// where they are not compared.
struct SplitCase {
  std::string line;
  int result;
  const char* title;
  const char* href;
};

TEST(SplitListLine, FieldsAroundTheFirstTab) {
  // Together with the TAB and the newline these make a line of 1,000,002 bytes, so the offsets are
  // tried far beyond what 16 bits hold.
  const std::string long_title(300000, 't');
  const std::string long_href(700000, 'h');
  // The rows with a NUL inside pass their size, 15, because a string built from the bare literal
  // would end at the NUL and lose the part under test.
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
    // The split may write zeros into its input, so it gets a copy and the row keeps the original
    // bytes for the comparison below.
    std::string line = c.line;
    std::string_view title;
    std::string_view href;
    url_list::Attributes attributes;
    ASSERT_EQ(c.result, sorv::split_list_line(line_of(line), &title, &href, &attributes)) << c.line;
    // A refused line leaves no usable fields, and the null pointers in its row must not reach the
    // string comparisons.
    if (c.result != 0) continue;
    EXPECT_EQ(c.title, title) << c.line;
    EXPECT_EQ(c.href, href) << c.line;
    if (href.starts_with("#include=")) {
      // Reading one byte past each view is valid here, as that byte still lies in the line: for
      // "Heading\t#include=\n" these are byte 7, once the TAB, and byte 17, once the newline.
      EXPECT_EQ('\0', title.data()[title.size()]) << "an include line's fields are zero-terminated";
      EXPECT_EQ('\0', href.data()[href.size()]) << "an include line's fields are zero-terminated";
    } else {
      // Comparing the whole buffer, TAB and line ending included, shows that no zero was written
      // anywhere in it.
      EXPECT_EQ(c.line, line) << "any other line is left as it stands";
    }
  }
}

// The attributes read, "NAME=value" each, in the order of kAttributeNames,
// joined by "|".
std::string attributes_of(const url_list::Attributes& attributes) {
  std::string joined;
  for (int i = 0; i < url_list::kAttributeCount; ++i) {
    // Presence is asked separately from the value, so an attribute given as empty text still
    // appears, as "TAGS=", and differs from one not given.
    if (!attributes.has(i)) continue;
    if (!joined.empty()) joined += "|";
    joined += std::string(url_list::kAttributeNames[i].name) + "=" + std::string(attributes.value(i));
  }
  return joined;
}

// One line with two or more TABs, and the href and attributes expected from it; the name only
// labels a failure.
struct AttributeCase {
  const char* name;
  std::string line;
  const char* href;
  const char* attributes;  // "" when the third field is the href field's
};

TEST(SplitListLine, AThirdFieldIsAttributesOnlyWhenWhollyWellFormed) {
  // In the rows that expect no attributes, href must keep the second TAB and everything after it,
  // even where the field begins with a valid attribute, as in "UnknownName". "ThirdTab" shows that
  // the field starts at the second TAB and not at the last one. "BrowserOrderNotNeeded" gives
  // TAGS, ICON, ADD_DATE and expects them back in table order, ADD_DATE first.
  const AttributeCase cases[] = {
      {"Bookmark", "Wiki\thttps://e.test/w\tADD_DATE=\"1700000001\" TAGS=\"docs,team\"\n",
       "https://e.test/w", "ADD_DATE=1700000001|TAGS=docs,team"},
      {"BrowserOrderNotNeeded", "W\tu\tTAGS=\"a\" ICON=\"data:image/png;base64,AA==\" ADD_DATE=\"2\"\n",
       "u", "ADD_DATE=2|ICON=data:image/png;base64,AA==|TAGS=a"},
      {"SpacesBetween", "W\tu\tADD_DATE=\"1\"   LAST_MODIFIED=\"2\"\n", "u", "ADD_DATE=1|LAST_MODIFIED=2"},
      {"EmptyText", "W\tu\tTAGS=\"\"\n", "u", "TAGS="},
      {"References", "W\tu\tPOST_DATA=\"q=%s&amp;x=&quot;1&#39;\"\n", "u",
       "POST_DATA=q=%s&amp;x=&quot;1&#39;"},
      {"Folder", "F\t#include=sub.txt\tADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\"\n",
       "#include=sub.txt", "ADD_DATE=1|PERSONAL_TOOLBAR_FOLDER=true"},
      {"Placeholder", "F\t#include=\tUNFILED_BOOKMARKS_FOLDER=\"true\"\n", "#include=",
       "UNFILED_BOOKMARKS_FOLDER=true"},
      {"HrefWithTabs", "a\tb\tc\n", "b\tc", ""},
      {"EmptyThirdField", "a\tb\t\n", "b\t", ""},
      {"ThirdTab", "W\tu\tv\tADD_DATE=\"1\"\n", "u\tv\tADD_DATE=\"1\"", ""},
      {"UnknownName", "W\tu\tADD_DATE=\"1\" FEEDURL=\"x\"\n", "u\tADD_DATE=\"1\" FEEDURL=\"x\"", ""},
      {"LowerCaseName", "W\tu\tadd_date=\"1\"\n", "u\tadd_date=\"1\"", ""},
      {"FolderNameOnALink", "W\tu\tPERSONAL_TOOLBAR_FOLDER=\"true\"\n",
       "u\tPERSONAL_TOOLBAR_FOLDER=\"true\"", ""},
      {"LinkNameOnAFolder", "F\t#include=s.txt\tTAGS=\"a\"\n", "#include=s.txt\tTAGS=\"a\"", ""},
      {"OnAnotherDirective", "N\t#comment\tADD_DATE=\"1\"\n", "#comment\tADD_DATE=\"1\"", ""},
      {"GivenTwice", "W\tu\tTAGS=\"a\" TAGS=\"b\"\n", "u\tTAGS=\"a\" TAGS=\"b\"", ""},
      {"LeadingSpace", "W\tu\t TAGS=\"a\"\n", "u\t TAGS=\"a\"", ""},
      {"TrailingSpace", "W\tu\tTAGS=\"a\" \n", "u\tTAGS=\"a\" ", ""},
      {"NoSpaceBetween", "W\tu\tTAGS=\"a\"ADD_DATE=\"1\"\n", "u\tTAGS=\"a\"ADD_DATE=\"1\"", ""},
      {"Unquoted", "W\tu\tADD_DATE=1\n", "u\tADD_DATE=1", ""},
      {"SingleQuoted", "W\tu\tTAGS='a'\n", "u\tTAGS='a'", ""},
      {"Unclosed", "W\tu\tTAGS=\"a\n", "u\tTAGS=\"a", ""},
      {"QuoteBreaksOut", "W\tu\tTAGS=\"a\"onclick=\"x\"\n", "u\tTAGS=\"a\"onclick=\"x\"", ""},
      {"MarkupInValue", "W\tu\tTAGS=\"<script>\"\n", "u\tTAGS=\"<script>\"", ""},
      {"LessThanInValue", "W\tu\tTAGS=\"a<b\"\n", "u\tTAGS=\"a<b\"", ""},
      {"GreaterThanInValue", "W\tu\tTAGS=\"a>b\"\n", "u\tTAGS=\"a>b\"", ""},
      {"BareAmpersand", "W\tu\tTAGS=\"a&b\"\n", "u\tTAGS=\"a&b\"", ""},
      {"OtherReference", "W\tu\tICON_URI=\"&#106;avascript:x\"\n", "u\tICON_URI=\"&#106;avascript:x\"", ""},
      {"ControlInValue", "W\tu\tTAGS=\"a\x01\"\n", "u\tTAGS=\"a\x01\"", ""},
      {"DateNotDigits", "W\tu\tADD_DATE=\"12a\"\n", "u\tADD_DATE=\"12a\"", ""},
      {"DateEmpty", "W\tu\tADD_DATE=\"\"\n", "u\tADD_DATE=\"\"", ""},
      {"ScriptIconAddress", "W\tu\tICON_URI=\"JavaScript:alert(1)\"\n",
       "u\tICON_URI=\"JavaScript:alert(1)\"", ""},
      {"EmptyIconAddress", "W\tu\tICON_URI=\"\"\n", "u\tICON_URI=\"\"", ""},
      {"PageAsIconAddress", "W\tu\tICON_URI=\"data:text/html,x\"\n", "u\tICON_URI=\"data:text/html,x\"", ""},
      {"IconNoImage", "W\tu\tICON=\"https://e.test/i.png\"\n", "u\tICON=\"https://e.test/i.png\"", ""},
      {"MarkNotTrue", "F\t#include=s.txt\tPERSONAL_TOOLBAR_FOLDER=\"yes\"\n",
       "#include=s.txt\tPERSONAL_TOOLBAR_FOLDER=\"yes\"", ""},
  };
  for (const AttributeCase& c : cases) {
    std::string line = c.line;
    std::string_view title;
    std::string_view href;
    url_list::Attributes attributes;
    // Zero is expected even for the malformed fields: a third field that is not attributes changes
    // what href holds but does not make the line a bad one.
    ASSERT_EQ(0, sorv::split_list_line(line_of(line), &title, &href, &attributes)) << c.name;
    EXPECT_EQ(c.href, href) << c.name;
    EXPECT_EQ(c.attributes, attributes_of(attributes)) << c.name;
  }
}

}  // namespace
