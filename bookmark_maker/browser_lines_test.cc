// End-to-end tests of the lines that keep a browser's bookmarks: each row a
// URL list, old lines and new, and the document sorv writes of it in both
// formats, byte for byte.
#include <string>

#include <gtest/gtest.h>

#include "test_support/test_support.h"

namespace {

using test_support::Case;
using test_support::Files;

const std::string kBanner = "sorv (bookmark maker)\t0.01test release\tbookmark tools\n";
const std::string kNetscapeMessage = "Netscape's bookmark mode enabled.\n";
const std::string kPreamble =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n\n"
    "<!-- This is an automatically generated file.\n\n"
    "It will be read and overwritten.\n\n"
    "Do Not Edit! -->\n\n";

std::string named(const std::string& title, const std::string& heading) {
  return "<TITLE>" + title + "</TITLE>\n\n<H1>" + heading + "</H1>\n\n\n";
}
std::string user_named(const std::string& user) { return named(user + "'s Bookmarks", user + "'s Bookmarks"); }

const std::string kProgress = "(1) links.txt: processing...\n";
const std::string kDone = "(1) links.txt: done!\n";

struct Row {
  const char* name;
  std::string list;      // links.txt
  Files more = {};       // the lists it includes
  std::string plain;     // the plain page: the block of links.txt
  std::string netscape;  // the Netscape file after its preamble: the title lines and the block
  std::string output = kProgress + kDone;  // the progress and line messages
  std::string errors = "";
  const char* user = nullptr;  // after -ns
};

const Row kRows[] = {
    {.name = "OldLinkLine",
     .list = "Tools\ttools.htm\n",
     .plain = "<DL><P>\n <DT><A HREF=\"tools.htm\">Tools</A>\n</DL><P>\n",
     .netscape = user_named("somebody") + "<DL><P>\n <DT><A HREF=\"tools.htm\">Tools</A>\n</DL><P>\n"},
    {.name = "OldHrefHoldsATab",
     .list = "a\tb\tc\n",
     .plain = "<DL><P>\n <DT><A HREF=\"b\tc\">a</A>\n</DL><P>\n",
     .netscape = user_named("somebody") + "<DL><P>\n <DT><A HREF=\"b\tc\">a</A>\n</DL><P>\n"},
    {.name = "OldFolder",
     .list = "Archive\t#include=more.txt\n",
     .more = {{"more.txt", "Old\told.htm\n"}},
     .plain = "<DL><P>\n<DT><H3>Archive</H3>\n<DL><P>\n <DT><A HREF=\"old.htm\">Old</A>\n</DL><P>\n</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n<DT><H3>Archive</H3>\n<DL><P>\n <DT><A HREF=\"old.htm\">Old</A>\n</DL><P>\n</DL><P>\n",
     .output = kProgress + "(2) more.txt: processing...\n(2) more.txt: done!\n" + kDone},
    {.name = "BookmarkAttributes",
     .list = "Team wiki\thttps://example.org/wiki\tADD_DATE=\"1700000001\" TAGS=\"docs,team\" "
             "SHORTCUTURL=\"wk\"\n",
     .plain = "<DL><P>\n <DT><A HREF=\"https://example.org/wiki\">Team wiki</A>\n</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n <DT><A HREF=\"https://example.org/wiki\" ADD_DATE=\"1700000001\" "
                 "SHORTCUTURL=\"wk\" TAGS=\"docs,team\">Team wiki</A>\n</DL><P>\n"},
    {.name = "EveryBookmarkAttributeInFirefoxsOrder",
     .list = "S\thttps://e.test/?q=%s&amp;x\tADD_DATE=\"1\" LAST_MODIFIED=\"2\" SHORTCUTURL=\"k\" "
             "POST_DATA=\"q=%s&amp;w=&quot;a&quot;\" LAST_CHARSET=\"Shift_JIS\" TAGS=\"home,to read\" "
             "ICON_URI=\"https://e.test/f.ico\" ICON=\"data:image/png;base64,iVBO+/==\"\n",
     .plain = "<DL><P>\n <DT><A HREF=\"https://e.test/?q=%s&amp;x\">S</A>\n</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n <DT><A HREF=\"https://e.test/?q=%s&amp;x\" ADD_DATE=\"1\" LAST_MODIFIED=\"2\" "
                 "ICON_URI=\"https://e.test/f.ico\" ICON=\"data:image/png;base64,iVBO+/==\" "
                 "SHORTCUTURL=\"k\" POST_DATA=\"q=%s&amp;w=&quot;a&quot;\" LAST_CHARSET=\"Shift_JIS\" "
                 "TAGS=\"home,to read\">S</A>\n</DL><P>\n"},
    {.name = "FolderAttributesAndRootMark",
     .list = "Bookmarks Toolbar\t#include=bar.txt\tADD_DATE=\"1420070401\" LAST_MODIFIED=\"1703894401\" "
             "PERSONAL_TOOLBAR_FOLDER=\"true\"\n",
     .more = {{"bar.txt", "A\ta.htm\tADD_DATE=\"3\"\n"}},
     .plain = "<DL><P>\n<DT><H3>Bookmarks Toolbar</H3>\n<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n"
              "</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n<DT><H3 ADD_DATE=\"1420070401\" LAST_MODIFIED=\"1703894401\" "
                 "PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n<DL><P>\n"
                 " <DT><A HREF=\"a.htm\" ADD_DATE=\"3\">A</A>\n</DL><P>\n</DL><P>\n",
     .output = kProgress + "(2) bar.txt: processing...\n(2) bar.txt: done!\n" + kDone},
    {.name = "SeparatorAndDescription",
     .list = "W\tw.htm\nA wiki &amp; more\t#description\n\t#separator\nX\tx.htm\n",
     .plain = "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n<DD>A wiki &amp; more\n<HR>\n"
              " <DT><A HREF=\"x.htm\">X</A>\n</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n<DD>A wiki &amp; more\n<HR>\n"
                 " <DT><A HREF=\"x.htm\">X</A>\n</DL><P>\n"},
    {.name = "TitleAndHeadingOfAnExport",
     .list = "Bookmarks\t#title\nBookmarks Menu\t#h1\nW\tw.htm\n",
     .plain = "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n</DL><P>\n",
     .netscape = named("Bookmarks", "Bookmarks Menu") + "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n</DL><P>\n"},
    {.name = "TitleStandsForTheHeading",
     .list = "Bookmarks\t#title\n",
     .plain = "<DL><P>\n</DL><P>\n",
     .netscape = named("Bookmarks", "Bookmarks") + "<DL><P>\n</DL><P>\n"},
    {.name = "HeadingStandsForTheTitle",
     .list = "Menu\t#h1\n\t#separator\n",
     .plain = "<DL><P>\n<HR>\n</DL><P>\n",
     .netscape = named("Menu", "Menu") + "<DL><P>\n<HR>\n</DL><P>\n"},
    {.name = "UserNamedOnTheCommandLineWins",
     .list = "Bookmarks\t#title\nW\tw.htm\n",
     .plain = "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n</DL><P>\n",
     .netscape = user_named("Ann") + "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n</DL><P>\n",
     .user = "Ann"},
    {.name = "TitleAfterTheFirstLinesIsRefused",
     .list = "W\tw.htm\nLate\t#title\n",
     .plain = "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n</DL><P>\n",
     .netscape = user_named("somebody") + "<DL><P>\n <DT><A HREF=\"w.htm\">W</A>\n</DL><P>\n",
     .output = kProgress + "line #2: error\n" + kDone,
     .errors = "sorv: links.txt:2: #title names the document only on the first lines of the top-level "
               "list\nsorv: 1 line was left out of the document\n"},
    {.name = "TitleInAnIncludedListIsRefused",
     .list = "F\t#include=f.txt\n",
     .more = {{"f.txt", "Inner\t#h1\n"}},
     .plain = "<DL><P>\n<DT><H3>F</H3>\n<DL><P>\n</DL><P>\n</DL><P>\n",
     .netscape = user_named("somebody") + "<DL><P>\n<DT><H3>F</H3>\n<DL><P>\n</DL><P>\n</DL><P>\n",
     .output = kProgress + "(2) f.txt: processing...\nline #1: error\n(2) f.txt: done!\n" + kDone,
     .errors = "sorv: f.txt:1: #h1 names the document only on the first lines of the top-level list\n"
               "sorv: 1 line was left out of the document\n"},
    // A third field that is not wholly attributes is the href field's, as
    // it always was: nothing of it becomes an attribute.
    {.name = "UnknownNameKeepsTheOldMeaning",
     .list = "X\tx.htm\tADD_DATE=\"1\" ONCLICK=\"alert(1)\"\n",
     .plain = "<DL><P>\n <DT><A HREF=\"x.htm\tADD_DATE=\"1\" ONCLICK=\"alert(1)\"\">X</A>\n</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n <DT><A HREF=\"x.htm\tADD_DATE=\"1\" ONCLICK=\"alert(1)\"\">X</A>\n</DL><P>\n"},
    {.name = "ScriptIconKeepsTheOldMeaning",
     .list = "X\tx.htm\tICON_URI=\"javascript:alert(1)\"\n",
     .plain = "<DL><P>\n <DT><A HREF=\"x.htm\tICON_URI=\"javascript:alert(1)\"\">X</A>\n</DL><P>\n",
     .netscape = user_named("somebody") +
                 "<DL><P>\n <DT><A HREF=\"x.htm\tICON_URI=\"javascript:alert(1)\"\">X</A>\n</DL><P>\n"},
    {.name = "AttributesOnAFolderPlaceholderWriteNothing",
     .list = "Heading\t#include=\tADD_DATE=\"1\"\n",
     .plain = "<DL><P>\n</DL><P>\n",
     .netscape = user_named("somebody") + "<DL><P>\n</DL><P>\n"},
};

TEST(BrowserLines, EachListGivesItsDocuments) {
  for (const Row& row : kRows) {
    Files inputs = row.more;
    inputs["links.txt"] = row.list;
    const std::string plain_name = std::string(row.name) + " (plain)";
    test_support::check(SORV_PATH, {.name = plain_name.c_str(),
                                    .inputs = inputs,
                                    .args = {"links.txt", "book.htm"},
                                    .output = kBanner + row.output,
                                    .written = {{"book.htm", row.plain}},
                                    .status = 0,
                                    .errors = row.errors});
    std::vector<std::string> args = {"links.txt", "book.htm", "-ns"};
    if (row.user) args.push_back(row.user);
    const std::string netscape_name = std::string(row.name) + " (-ns)";
    test_support::check(SORV_PATH, {.name = netscape_name.c_str(),
                                    .inputs = inputs,
                                    .args = args,
                                    .output = kBanner + kNetscapeMessage + row.output,
                                    .written = {{"book.htm", kPreamble + row.netscape}},
                                    .status = 0,
                                    .errors = row.errors});
  }
}

}  // namespace
