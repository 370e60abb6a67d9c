// End-to-end tests of parn -m -t: the built parn writes a list tree in a
// temporary directory, and the tree is judged file by file, and as sorv
// reads it back.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/test_support.h"

namespace {

using test_support::Case;
using test_support::Files;
using test_support::TempDir;
using test_support::visible;

// Ties the shared checker to the built parn; the tests that call it hand over only a case: input
// files, arguments, expected output, expected files and exit status.
void check(const Case& c) { test_support::check(PARN_PATH, c); }

// The tree that sorv makes of the list tree in `dir` whose top list is
// `top`, written compactly: a link as its text, a folder as its name and
// what it holds in brackets, each followed by a space.
std::string tree_as_sorv_reads_it(const TempDir& dir, const std::string& top = "links.txt") {
  const test_support::RunResult run = test_support::run(SORV_PATH, {top, "book.htm"}, dir.path());
  // A failure comes back as text in place of a tree, so the caller's comparison fails and shows
  // what sorv said.
  if (run.status != 0) return "sorv failed: " + run.output;
  // Read first and then removed, so that a test which counts the directory's files afterwards, as
  // DeepFoldersAreFlattened does, does not count sorv's output among parn's.
  const std::string book = dir.read("book.htm");
  ::unlink((dir / "book.htm").c_str());
  std::string tree;
  std::size_t at = book.find("<DL><P>\r\n");
  if (at == std::string::npos) return "no list: " + book;
  // Nine is the length of the marker just found, CRLF included. The walk starts on the first line
  // inside the top list, so that list's own opening adds no bracket.
  at += 9;
  for (std::size_t end; (end = book.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = book.substr(at, end - at);
    // Takes the text from the first `open` to the last `close` of the line, as it stands: entities
    // are not decoded, so "&amp;" in a title is "&amp;" in the tree.
    const auto between = [&](const std::string& open, const std::string& close) {
      const std::size_t from = line.find(open) + open.size();
      return line.substr(from, line.rfind(close) - from);
    };
    if (line.starts_with("<DT><H3>")) {
      tree += between("<DT><H3>", "</H3>") + "[";
    } else if (line == "</DL><P>") {
      tree += "] ";
    } else if (line.starts_with(" <DT><A HREF=")) {
      // A link with no text still adds its space, so a tree can hold two spaces in a row, as after
      // "No list[]" in BookmarkFile.
      tree += between("\">", "</A>") + " ";
    }
  }
  // The top list's closing line adds a "] " that no "[" opened: "S[A ] ] " is cut back to "S[A ]
  // ".
  if (tree.ends_with("] ")) tree.resize(tree.size() - 2);  // the top list's end
  return tree;
}

// A document's outline: every case written as links.txt and its folders,
// and read back by sorv.
TEST(ParnTree, DocumentOutline) {
  struct OutlineCase {
    const char* rule;
    std::string page;
    std::string tree;
  };
  const OutlineCase cases[] = {
      {.rule = "links before the first heading stay at the top",
       .page = "<a href=a>A</a><h2>S</h2><a href=b>B</a>",
       .tree = "A S[B ] "},
      {.rule = "a heading ends the sections of its rank and the lower ones",
       .page = "<h2>S1</h2><a href=a>A</a><h3>S1.1</h3><a href=b>B</a><h2>S2</h2><a href=c>C</a>"
               "<h1>T</h1><h3>T.1</h3><a href=d>D</a>",
       .tree = "S1[A S1.1[B ] ] S2[C ] T[T.1[D ] ] "},
      {.rule = "skipped ranks invent no empty levels",
       .page = "<h2>S</h2><h4>S.1</h4><a href=a>A</a><h3>S.2</h3><a href=b>B</a>",
       .tree = "S[S.1[A ] S.2[B ] ] "},
      {.rule = "empty sections are empty folders",
       .page = "<h2>S1</h2><h2>S2</h2><h3>S2.1</h3><h2>S3</h2>",
       .tree = "S1[] S2[S2.1[] ] S3[] "},
      {.rule = "a heading with no text starts no folder, but ends those of its rank and the lower ones",
       .page = "<h1>Book</h1><a href=p>P</a><h2>S</h2><h3>T</h3><h2 class=location></h2><h2> </h2>"
               "<a href=a>A</a><h3>U</h3><h1><a href=#c>&#x1F517;</a></h1><a href=b>B</a>",
       .tree = "Book[P S[T[] ] A U[] ] B "},
      {.rule = "a heading whose title is a link to itself keeps it; a sign beside a title goes",
       .page = "<h1 id=c><a class=header href=#c>Chapter</a></h1><a href=a>A</a>"
               "<h2 id=s>Section<a href=#s>\xC2\xB6</a></h2><a href=b>B</a>",
       .tree = "Chapter[A Section[B ] ] "},
      {.rule = "a heading inside a link: the link goes into its folder",
       .page = "<h2>S</h2><a href=a>A<h3>In A</h3></a><a href=b>B</a>",
       .tree = "S[In A[AIn A B ] ] "},
      {.rule = "a permalink is not in its heading's name",
       .page = "<h2 id=x>Name<a href=#x>#</a></h2><a href=a>A</a>",
       .tree = "Name[A ] "},
  };
  for (const OutlineCase& c : cases) {
    TempDir dir;
    dir.write("page.htm", c.page);
    const test_support::RunResult run =
        test_support::run(PARN_PATH, {"page.htm", "links.txt", "-m", "-t"}, dir.path());
    EXPECT_EQ(0, run.status) << c.rule;
    EXPECT_EQ("", run.output + run.errors) << c.rule;
    EXPECT_EQ(c.tree, tree_as_sorv_reads_it(dir)) << c.rule;
  }
}

// One page with the awkward shapes together: a folder name with two spaces, a description,
// entities, an empty folder, a folder with no list of its own, a link and a folder without text, a
// URL that occurs twice, and a title with outer spaces and a two-byte UTF-8 character.
const Files kBookmarkFile = {{"bookmarks.html",
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks Menu</H1>\n"
    "<DL><p>\n"
    "    <DT><A HREF=\"http://top.test/\" ADD_DATE=\"1\">Top</A>\n"
    "    <DT><H3 ADD_DATE=\"1\">Folder  A</H3>\n"
    "    <DD>What the folder is for\n"
    "    <DL><p>\n"
    "        <DT><A HREF=\"http://a.test/?x=1&amp;y=2\">A &amp; &lt;1&gt;</A>\n"
    "        <DT><H3>Empty</H3>\n"
    "        <DL><p>\n"
    "        </DL><p>\n"
    "        <DT><H3>No list</H3>\n"
    "        <DT><A HREF=\"http://top.test/\"></A>\n"
    "    </DL><p>\n"
    "    <HR>\n"
    "    <DT><H3></H3>\n"
    "    <DL><p>\n"
    "        <DT><A HREF=\"http://b.test/\"> B \xc3\xa9 </A>\n"
    "    </DL><p>\n"
    "    <DT><A HREF=\"http://last.test/\">Last</A>\n"
    "</DL>\n"}};

TEST(ParnTree, BookmarkFile) {
  const std::string folders =
      "Folder  A\t#include=links-1.txt\tADD_DATE=\"1\"\n"
      "Empty\t#include=links-2.txt\n"
      "No list\t#include=links-3.txt\n"
      "\t#include=links-4.txt\n";
  const Files tree = {
      {"links.txt",
       "Bookmarks\t#title\n"
       "Bookmarks Menu\t#h1\n"
       "Top\thttp://top.test/\tADD_DATE=\"1\"\n"
       "Folder  A\t#include=links-1.txt\tADD_DATE=\"1\"\n"
       "\t#separator\n"
       "\t#include=links-4.txt\n"
       "Last\thttp://last.test/\n"},
      {"links-1.txt",
       "A &amp; &lt;1&gt;\thttp://a.test/?x=1&amp;y=2\n"
       "Empty\t#include=links-2.txt\n"
       "No list\t#include=links-3.txt\n"
       "\thttp://top.test/\n"},
      {"links-2.txt", ""},
      {"links-3.txt", ""},
      {"links-4.txt", " B \xc3\xa9 \thttp://b.test/\n"},
  };
  Files with_log = tree;
  with_log["include.log"] = folders;
  check({"a bookmark file's folders", kBookmarkFile, {"bookmarks.html", "links.txt", "-m", "-t", "-l"}, "",
         with_log, 0});
  Files in_directory;
  for (const auto& [name, bytes] : tree) in_directory["out/" + name] = bytes;
  in_directory["out/folders.log"] = folders;
  Files inputs = kBookmarkFile;
  inputs["out/keep"] = "";
  check({"beside the output, named relative to it", inputs,
         {"bookmarks.html", "out/links.txt", "-m", "-t", "-l", "out/folders.log"}, "", in_directory, 0});
  // Without -t, the list is flat, the titles as written all the same.
  check({"-m alone", kBookmarkFile, {"bookmarks.html", "flat.txt", "-m"}, "",
         {{"flat.txt",
           "Bookmarks Menu\t#include=\nTop\thttp://top.test/\nFolder  A\t#include=\n"
           "A &amp; &lt;1&gt;\thttp://a.test/?x=1&amp;y=2\nEmpty\t#include=\nNo list\t#include=\n"
           "\thttp://top.test/\n\t#include=\n B \xc3\xa9 \thttp://b.test/\nLast\thttp://last.test/\n"}},
         0});

  TempDir dir;
  for (const auto& [name, bytes] : kBookmarkFile) dir.write(name, bytes);
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"bookmarks.html", "links.txt", "-m", "-t"}, dir.path()).status);
  EXPECT_EQ("Top Folder  A[A &amp; &lt;1&gt; Empty[] No list[]  ] [ B \xc3\xa9  ] Last ",
            tree_as_sorv_reads_it(dir));
}

// What a bookmark file says beside titles, URLs and folders, each row a
// part of a file and the top list parn makes of it (LF for CR LF): only
// the names a URL list keeps, each value decoded and written again as a
// bookmark file writes it, and only when it is inert there.
struct BookmarkPartRow {
  const char* name;
  std::string entries;  // inside the file's top <DL>
  std::string list;     // links.txt
};

const BookmarkPartRow kBookmarkPartRows[] = {
    {"EveryNameFirefoxWrites",
     "<DT><A HREF=\"http://a.test/\" ADD_DATE=\"1\" LAST_MODIFIED=\"2\" ICON_URI=\"http://a.test/f.ico\" "
     "ICON=\"data:image/png;base64,AA==\" SHORTCUTURL=\"k\" POST_DATA=\"q=%s&amp;x=1\" LAST_CHARSET=\"UTF-8\" "
     "TAGS=\"a,to read\">A</A>\n",
     "A\thttp://a.test/\tADD_DATE=\"1\" LAST_MODIFIED=\"2\" SHORTCUTURL=\"k\" POST_DATA=\"q=%s&amp;x=1\" "
     "LAST_CHARSET=\"UTF-8\" TAGS=\"a,to read\" ICON_URI=\"http://a.test/f.ico\" "
     "ICON=\"data:image/png;base64,AA==\"\n"},
    {"NamesInAnyCaseValuesInAnyQuotes", "<dt><a href=http://a.test/ add_date=5 Tags='x y'>A</a>\n",
     "A\thttp://a.test/\tADD_DATE=\"5\" TAGS=\"x y\"\n"},
    {"FirstOfANameCounts", "<DT><A HREF=\"u\" ADD_DATE=\"1\" ADD_DATE=\"2\">A</A>\n", "A\tu\tADD_DATE=\"1\"\n"},
    {"UnknownNamesAreLeftOut", "<DT><A HREF=\"u\" ONCLICK=\"alert(1)\" FEEDURL=\"f\" ID=\"rdf:#$x\">A</A>\n",
     "A\tu\n"},
    {"QuotesStayInTheValue", "<DT><A HREF=\"u\" TAGS='a\" onclick=\"x'>A</A>\n",
     "A\tu\tTAGS=\"a&quot; onclick=&quot;x\"\n"},
    {"MarkupStaysInTheValue", "<DT><A HREF=\"u\" TAGS=\"<b>&lt;script&gt;&#39;\">A</A>\n",
     "A\tu\tTAGS=\"&lt;b&gt;&lt;script&gt;&#39;\"\n"},
    {"ScriptIconAddressesAreLeftOut",
     "<DT><A HREF=\"u\" ICON_URI=\"javascript:alert(1)\">A</A>\n"
     "<DT><A HREF=\"v\" ICON_URI=\"&#106;avascript:alert(1)\">B</A>\n",
     "A\tu\nB\tv\n"},
    {"IconsThatAreNoImagesAreLeftOut",
     "<DT><A HREF=\"u\" ICON=\"data:text/html,&lt;script&gt;\" ICON_URI=\"data:text/html,x\">A</A>\n",
     "A\tu\n"},
    {"DatesThatAreNoDatesAreLeftOut",
     "<DT><A HREF=\"u\" ADD_DATE='1\" onclick=\"x' LAST_MODIFIED=\"-5\">A</A>\n", "A\tu\n"},
    {"ValuesWithControlsAreLeftOut", "<DT><A HREF=\"u\" TAGS=\"a&#9;b\" SHORTCUTURL=\"k\">A</A>\n",
     "A\tu\tSHORTCUTURL=\"k\"\n"},
    {"RootMarksOnFolders",
     "<DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\" TAGS=\"x\">Bar</H3>\n<DL><p>\n</DL><p>\n"
     "<DT><H3 UNFILED_BOOKMARKS_FOLDER=\"false\">Other</H3>\n<DL><p>\n</DL><p>\n",
     "Bar\t#include=links-1.txt\tADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\"\n"
     "Other\t#include=links-2.txt\n"},
    {"SeparatorsAndDescriptions",
     "<DT><A HREF=\"a\">A</A>\n<DD>Line one\n    line two &amp; &lt;x&gt;\n<HR>    <DT><A HREF=\"b\">B</A>\n"
     "<DD>\n<DT><H3>F</H3>\n<DD>A folder's, not kept\n<DL><p>\n</DL><p>\n",
     "A\ta\nLine one line two &amp; &lt;x&gt;\t#description\n\t#separator\nB\tb\nF\t#include=links-1.txt\n"},
    // The values are kept in a room as large as a line: one that it cuts,
    // and those after it, are left out.
    {"ValuesPastTheRoomAreLeftOut",
     "<DT><A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:image/png;base64," + std::string(1100000, 'A') +
         "\" ICON_URI=\"http://a.test/i\" TAGS=\"t\">A</A>\n",
     "A\tu\tADD_DATE=\"1\"\n"},
    // A description as long as a line is cut to one that sorv reads whole.
    {"LongDescriptionsAreCut", "<DT><A HREF=\"a\">A</A><DD>" + std::string(1100000, 'd') + "\n",
     "A\ta\n" + std::string(1048575 - 14, 'd') + "\t#description\n"},
    // As the flat list reads them: the text goes on over the tags.
    {"NoSeparatorOrDescriptionInsideALinkOrHeading",
     "<DT><A HREF=\"a\">A<DD>d<HR>e</A>\n<DT><H3>F<HR>G</H3>\n", "Ade\ta\nFG\t#include=links-1.txt\n"},
};

TEST(ParnTree, BookmarkFilePartsAreKeptInert) {
  for (const BookmarkPartRow& row : kBookmarkPartRows) {
    TempDir dir;
    dir.write("bookmarks.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" + row.entries + "</DL>\n");
    ASSERT_EQ(0, test_support::run(PARN_PATH, {"bookmarks.html", "links.txt", "-m", "-t"}, dir.path()).status)
        << row.name;
    EXPECT_EQ(visible(test_support::crlf(row.list)), visible(dir.read("links.txt"))) << row.name;
    // Nothing of it is live in the bookmark file sorv makes of it.
    const test_support::RunResult made = test_support::run(SORV_PATH, {"links.txt", "book.htm", "-ns"}, dir.path());
    ASSERT_EQ(0, made.status) << row.name << made.output;
    const std::string book = dir.read("book.htm");
    for (const char* live : {"onclick=\"", "<script", "<b>", "javascript:", "data:text", "\t"}) {
      EXPECT_EQ(std::string::npos, book.find(live)) << row.name << ": " << live;
    }
  }
}

// A bookmark file's <title> and <h1> name the document at the top of the
// list, before its first entry, as written there and no later.
const char kUndecidedTitle[] =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Caf\xE9</TITLE>\n<DL><p>\n<DT><A HREF=\"u\">Cr\xC3\xA8me</A>\n</DL>\n";

TEST(ParnTree, BookmarkFileTitle) {
  const Case cases[] = {
      {"title and heading",
       {{"b.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>My &lt;marks&gt; <b></TITLE>\n"
                   "<H1>Menu</H1>\n<DL><p>\n<DT><A HREF=\"u\">A</A>\n<DT><H1>Late</H1>\n</DL>\n"}},
       {"b.html", "links.txt", "-m", "-t"},
       "",
       {{"links.txt", "My &lt;marks&gt; &lt;b&gt;\t#title\nMenu\t#h1\nA\tu\n"}},
       0},
      {"a title alone, after an entry",
       {{"b.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"u\">A</A>\n</DL>\n<title>T</title>\n"}},
       {"b.html", "links.txt", "-m", "-t"},
       "",
       {{"links.txt", "A\tu\n"}},
       0},
      // A page of no declared charset: the first field that both a tree and
      // a flat list hear decides it, so the title (only the tree's) in
      // windows-1252 leaves the link's UTF-8 as the flat list reads it.
      {"an undecided page's title decides nothing",
       {{"b.html", kUndecidedTitle}},
       {"b.html", "links.txt", "-m", "-t"},
       "",
       {{"links.txt", "Caf\xC3\xA9\t#title\nCr\xC3\xA8me\tu\n"}},
       0},
      {"as the flat list reads it",
       {{"b.html", kUndecidedTitle}},
       {"b.html", "flat.txt", "-m"},
       "",
       {{"flat.txt", "Cr\xC3\xA8me\tu\n"}},
       0},
  };
  for (const Case& c : cases) check(c);
}

// Folders nested deeper than sorv reads lists are written into the deepest
// list it reads, their links in order.
TEST(ParnTree, DeepFoldersAreFlattened) {
  std::string page = "<!DOCTYPE NETSCAPE-Bookmark-file-1><H1>B</H1><DL>";
  for (int level = 1; level <= 10; ++level) {
    page += "<DT><H3>F" + std::to_string(level) + "</H3><DL><DT><A HREF=u" + std::to_string(level) + ">L" +
            std::to_string(level) + "</A>";
  }
  // Ten folders are open. These three ends close F10, F9 and F8, so "After" belongs to F7 by the
  // page's own nesting, and must come after the links flattened into it.
  page += "</DL></DL></DL><DT><A HREF=after>After</A>";
  // The run of x is text outside any link or heading, so it must not show in the tree. The ends
  // after it close the remaining folders, which puts "Top" in the top list.
  page += std::string(7, 'x') + "</DL></DL></DL></DL></DL></DL></DL></DL><DT><A HREF=top>Top</A>";
  TempDir dir;
  dir.write("page.htm", page);
  const test_support::RunResult run =
      test_support::run(PARN_PATH, {"page.htm", "links.txt", "-m", "-t"}, dir.path());
  EXPECT_EQ(0, run.status);
  // F8, F9 and F10 all lie too deep, yet the message is expected a single time.
  EXPECT_EQ("folders deeper than 8 levels are flattened\r\n", run.errors) << "said once";
  // The top list counts as the first of the 8 levels, so F7 is the deepest folder with a list of
  // its own, and L8 to L10 follow L7 in it.
  EXPECT_EQ("F1[L1 F2[L2 F3[L3 F4[L4 F5[L5 F6[L6 F7[L7 L8 L9 L10 After ] ] ] ] ] ] ] Top ",
            tree_as_sorv_reads_it(dir));
  // Nine files are left: page.htm, links.txt and links-1.txt to links-7.txt. Taking off the page
  // gives 8.
  EXPECT_EQ(8u, dir.files().size() - 1) << "seven folder files beside the top list";
}

// The output names the tree: it must be a file name whose folder files an
// include line can name.
TEST(ParnTree, OutputMustNameTheTree) {
  check({"the standard output is no name for folders", kBookmarkFile, {"bookmarks.html", "-", "-m", "-t"},
         "", {}, 255,
         "usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]\n\tparn --help | --version\n"
         "parn: -t needs outfile to be a file, not -; its folder files are named after it\n"});
  check({"a name that an include line cannot hold", kBookmarkFile, {"bookmarks.html", "a\tb.txt", "-m", "-t"},
         "a\tb.txt: no name for folder files\n", {}, 255,
         "parn: a\tb.txt: its folder files cannot be named after it in an include line (a TAB, CR, LF or Ctrl-Z in "
         "the name, a space at its start, or a name too long); name the output otherwise\n"});
}

// Two folders, A and B, each with a link.
const Files kTwoFolders = {{"page.htm", "<h2>A</h2><a href=a>a</a><h2>B</h2><a href=b>b</a>"}};

// The tree of kTwoFolders in folder files `first` and `second`.
Files two_folders_in(int first, int second) {
  const std::string a = "links-" + std::to_string(first) + ".txt";
  const std::string b = "links-" + std::to_string(second) + ".txt";
  return {{"links.txt", "A\t#include=" + a + "\nB\t#include=" + b + "\n"}, {a, "a\ta\n"}, {b, "b\tb\n"}};
}

Files with(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

// The old tree, the files its top list reaches, stays whole until the new
// top list replaces it: the new tree's folder files take numbers the old
// one does not use, and the old one's go once the new one is in place. What
// a run killed before left is found in its journal and removed.
TEST(ParnTree, TreeReplacesTheOneInPlace) {
  const std::vector<std::string> args = {"page.htm", "links.txt", "-m", "-t"};
  const Files old_tree = {{"links.txt", "Old\t#include=links-1.txt\n"},
                          {"links-1.txt", "Old 1\t#include= links-2.txt\n"},
                          {"links-2.txt", "Old 2\told2\n"}};
  check({.name = "a first tree", .inputs = kTwoFolders, .args = args, .output = "", .written = two_folders_in(1, 2),
         .status = 0});
  check({.name = "over a tree: new numbers, and the old files go",
         .inputs = with(kTwoFolders, old_tree),
         .args = args,
         .output = "",
         .written = two_folders_in(3, 4),
         .status = 0,
         .removed = {"links-1.txt", "links-2.txt"}});
  check({.name = "the next run takes the first numbers again",
         .inputs = with(kTwoFolders, {{"links.txt", "A\t#include=links-3.txt\n"}, {"links-3.txt", "a\ta\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(1, 2),
         .status = 0,
         .removed = {"links-3.txt"}});
  check({.name = "a folder file the tree in place names but lacks: its number is not taken",
         .inputs = with(kTwoFolders, {{"links.txt", "A\t#include=links-1.txt\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(2, 3),
         .status = 0});
  check({.name = "a file of the tree's names that the tree does not reach stays, its number passed over",
         .inputs = with(kTwoFolders, {{"links.txt", "A\t#include=links-1.txt\n"}, {"links-1.txt", "a\ta\n"},
                                      {"links-2.txt", "mine\tmine.htm\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(3, 4),
         .status = 0,
         .removed = {"links-1.txt"}});
  check({.name = "a run killed before its step: its new files go",
         .inputs = with(kTwoFolders, {{"links.txt", "Old\t#include=links-1.txt\n"}, {"links-1.txt", "Old 1\to1\n"},
                                      {"links-2.txt", "New, half writ"},
                                      {"links.txt.tmp.cleanup", "links-1.txt\nlinks-2.txt\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(2, 3),
         .status = 0,
         .removed = {"links-1.txt", "links.txt.tmp.cleanup"}});
  check({.name = "a run killed after its step: the old files go",
         .inputs = with(kTwoFolders, {{"links.txt", "New\t#include=links-3.txt\n"}, {"links-3.txt", "New 3\tn3\n"},
                                      {"links-1.txt", "Old 1\to1\n"},
                                      {"links.txt.tmp.cleanup", "links-1.txt\nlinks-3.txt\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(1, 2),
         .status = 0,
         .removed = {"links-3.txt", "links.txt.tmp.cleanup"}});
  check({.name = "a journal's names that are no folder file's stay",
         .inputs = with(kTwoFolders, {{"other.txt", "x\tx\n"}, {"links-01.txt", "x\tx\n"},
                                      {"links.txt.tmp.cleanup", "page.htm\nother.txt\nlinks.txt\nlinks-01.txt\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(1, 2),
         .status = 0,
         .removed = {"links.txt.tmp.cleanup"}});
  check({.name = "a failed run leaves the old tree and nothing new",
         .inputs = with({{"page.htm", "<h2>A</h2><a href=a>a</a>"}}, old_tree),
         .args = {"page.htm", "links.txt", "-m", "-t", "-l", "no/such/folder/log"},
         .output = "file open error (log)\n",
         .status = 255,
         .errors = "parn: no/such/folder/log: No such file or directory\n"});
}

// A folder file is made new: a name that is a file already, or that the
// run's page, output or log stands for, is passed over and never written.
// The old tree's files are removed but for one that is the page or the log.
TEST(ParnTree, FolderFilesAreNoOtherFiles) {
  const std::vector<std::string> args = {"page.htm", "links.txt", "-m", "-t"};
  check({.name = "the page",
         .inputs = {{"links-1.txt", kTwoFolders.begin()->second}},
         .args = {"links-1.txt", "links.txt", "-m", "-t"},
         .output = "",
         .written = two_folders_in(2, 3),
         .status = 0});
  check({.name = "the log, not yet made",
         .inputs = kTwoFolders,
         .args = {"page.htm", "links.txt", "-m", "-t", "-l", "links-1.txt"},
         .output = "",
         .written = with(two_folders_in(2, 3), {{"links-1.txt", "A\t#include=links-2.txt\nB\t#include=links-3.txt\n"}}),
         .status = 0});
  check({.name = "a symbolic link to another folder file",
         .inputs = with(kTwoFolders, {{"links-1.txt", "mine\tmine.htm\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(3, 4),
         .status = 0,
         .links = {{"links-2.txt", "links-1.txt"}}});
  check({.name = "the output, through a symbolic link",
         .inputs = kTwoFolders,
         .args = args,
         .output = "",
         .written = two_folders_in(2, 3),
         .status = 0,
         .links = {{"links-1.txt", "links.txt"}}});
  check({.name = "a symbolic link to nowhere",
         .inputs = kTwoFolders,
         .args = args,
         .output = "",
         .written = two_folders_in(2, 3),
         .status = 0,
         .links = {{"links-1.txt", "no/such/directory/x"}}});
  check({.name = "the old tree's file that is the page stays",
         .inputs = {{"links.txt", "Old\t#include=links-1.txt\n"}, {"links-1.txt", kTwoFolders.begin()->second}},
         .args = {"links-1.txt", "links.txt", "-m", "-t"},
         .output = "",
         .written = two_folders_in(2, 3),
         .status = 0});
  check({.name = "an old folder file that is a symbolic link to another: the link goes, not its file",
         .inputs = with(kTwoFolders, {{"links.txt", "X\t#include=links-1.txt\nY\t#include=links-2.txt\n"},
                                      {"links-1.txt", "x\tx\n"}, {"keep.txt", "k\tk\n"}}),
         .args = args,
         .output = "",
         .written = two_folders_in(3, 4),
         .status = 0,
         .links = {{"links-2.txt", "keep.txt"}},
         .removed = {"links-1.txt"}});
}

// A second run on a tree waits for the first, which holds its journal
// locked: here the shell holds the lock until parn says it waits (or ends).
TEST(ParnTree, SecondRunWaitsForTheFirst) {
  TempDir dir;
  dir.write("page.htm", kTwoFolders.begin()->second);
  const test_support::RunResult run = test_support::run_shell(
      "exec 9>>links.txt.tmp.cleanup && flock -x 9 || exit 9\n"
      "(\"$0\" page.htm links.txt -m -t 9>&- 2>errors; echo $? > status) &\n"
      "until grep -q waiting errors 2>/dev/null || [ -s status ]; do sleep 0.01; done\n"
      "flock -u 9; exec 9>&-; wait",
      PARN_PATH, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("0\n", dir.read("status"));
  EXPECT_EQ("parn: links.txt: another run is writing this tree; waiting for it\r\n", dir.read("errors"));
  Files expected = two_folders_in(1, 2);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(test_support::crlf(bytes), dir.read(name)) << name;
  EXPECT_EQ(6u, dir.files().size()) << "the page, the tree, status and errors; no journal";
}

// The room of a tree is counted in folders, whatever the length of their
// names; a tree with more is refused as soon as its folders pass it, and
// leaves the old tree and no new file.
TEST(ParnTree, RoomCountsFolders) {
  TempDir dir;
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<h2>" + std::to_string(i) + "</h2><a href=a>a</a>";
  dir.write("page.htm", page);
  // The output's path 143 bytes long.
  const std::string folder = std::string(40, 'd') + "/" + std::string(40, 'e') + "/" + std::string(51, 'f');
  const std::string top = folder + "/links.txt";
  ASSERT_EQ(143u, top.size());
  dir.write(folder + "/keep", "");
  const test_support::RunResult run = test_support::run(PARN_PATH, {"page.htm", top, "-m", "-t"}, dir.path());
  EXPECT_EQ("", run.output + run.errors);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(5000u + 3, dir.files().size());
  EXPECT_EQ("a\ta\r\n", dir.read(folder + "/links-5000.txt"));
}

// Lists nested deeper than any room for them put every link where it
// belongs: a folder inside 5,000 lists has its file, and the top list's
// last link is the top list's.
TEST(ParnTree, ListsNestedThousandsDeep) {
  const std::string page = "<!DOCTYPE NETSCAPE-Bookmark-file-1><H1>B</H1>" + test_support::repeated("<DL>", 5000) +
                           "<DT><H3>Deep</H3><DL><DT><A HREF=in>In</A></DL><DT><A HREF=inner>Inner</A>" +
                           test_support::repeated("</DL>", 5000) + "<DT><A HREF=top>Top</A>";
  check({.name = "5,000 lists deep",
         .inputs = {{"page.htm", page}},
         .args = {"page.htm", "links.txt", "-m", "-t"},
         .output = "",
         .written = {{"links.txt", "B\t#h1\nDeep\t#include=links-1.txt\nInner\tinner\nTop\ttop\n"},
                     {"links-1.txt", "In\tin\n"}},
         .status = 0});
}

// A folder file that cannot be made whole (the file size limit) leaves the
// old tree, and no new file behind.
TEST(ParnTree, FailedWriteKeepsTheOldTree) {
  TempDir dir;
  std::string page = "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><DT><H3>Small</H3><DL><DT><A HREF=s>S</A></DL>"
                     "<DT><H3>Big</H3><DL>";
  for (int i = 0; i < 5000; ++i) page += "<DT><A HREF=http://x.test/" + std::to_string(i) + ">link</A>\n";
  dir.write("page.htm", page + "</DL>");
  dir.write("links.txt", "Old\t#include=links-1.txt\r\n");
  dir.write("links-1.txt", "Old 1\told1\r\n");
  const test_support::RunResult run = test_support::run_shell(
      "ulimit -f 64; \"$0\" page.htm links.txt -m -t; echo $? > status", PARN_PATH, dir.path());
  EXPECT_EQ(visible(test_support::crlf("links-3.txt: file write error\n")), visible(run.output));
  EXPECT_EQ(visible(test_support::crlf("parn: links-3.txt: File too large\n")), visible(run.errors));
  EXPECT_EQ("255\n", dir.read("status"));
  EXPECT_EQ("Old\t#include=links-1.txt\r\n", dir.read("links.txt"));
  EXPECT_EQ("Old 1\told1\r\n", dir.read("links-1.txt"));
  EXPECT_EQ(4u, dir.files().size()) << "no new file is left behind";
}

}  // namespace

namespace {

// The folder files' names: the output's stem, its number, its extension; a
// dot that begins the name begins no extension.
TEST(ParnTree, FolderFileNames) {
  const Files page = {{"page.htm", "<h2>A</h2><a href=a>a</a>"}};
  check({".txt", page, {"page.htm", "links.txt", "-m", "-t"}, "",
         {{"links.txt", "A\t#include=links-1.txt\n"}, {"links-1.txt", "a\ta\n"}}, 0});
  check({"no extension", page, {"page.htm", "links", "-m", "-t"}, "",
         {{"links", "A\t#include=links-1\n"}, {"links-1", "a\ta\n"}}, 0});
  check({"a name that begins with a dot", page, {"page.htm", ".lst", "-m", "-t"}, "",
         {{".lst", "A\t#include=.lst-1\n"}, {".lst-1", "a\ta\n"}}, 0});
  check({"the last dot", page, {"page.htm", "a.b.lst", "-m", "-t"}, "",
         {{"a.b.lst", "A\t#include=a.b-1.lst\n"}, {"a.b-1.lst", "a\ta\n"}}, 0});
}

// In a bookmark file, a <DL> that no folder's heading comes before is no
// folder's list, whatever list stood at its depth before.
TEST(ParnTree, ListOfNoFolder) {
  const Files page = {{"b.html",
                       "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                       "<H3>Top</H3><DL><H3>F</H3><DL><A HREF=a>a</A></DL>"
                       "<DL><A HREF=b>b</A></DL><A HREF=c>c</A></DL><A HREF=d>d</A>"}};
  check({"a list of no folder", page, {"b.html", "l.txt", "-m", "-t"}, "",
         {{"l.txt", "Top\t#include=l-1.txt\nd\td\n"},
          {"l-1.txt", "F\t#include=l-2.txt\nb\tb\nc\tc\n"},
          {"l-2.txt", "a\ta\n"}},
         0});
}

TEST(ParnTree, TooManyFolders) {
  TempDir dir;
  std::string page;
  for (int i = 0; i <= 50000; ++i) page += "<h2>" + std::to_string(i) + "</h2>";
  dir.write("page.htm", page);
  dir.write("links.txt", "Old\t#include=links-1.txt\n");
  dir.write("links-1.txt", "Old 1\to1\n");
  const test_support::RunResult run =
      test_support::run(PARN_PATH, {"page.htm", "links.txt", "-m", "-t"}, dir.path());
  EXPECT_EQ(255, run.status);
  EXPECT_EQ("links.txt: too many folder files\r\n", run.output);
  EXPECT_EQ("parn: links.txt: the tree has more folders than one run can make, 50,000\r\n", run.errors);
  EXPECT_EQ(3u, dir.files().size()) << "the page and the old tree";
  EXPECT_EQ("Old 1\to1\n", dir.read("links-1.txt"));
}

}  // namespace
