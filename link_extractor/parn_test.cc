// End-to-end tests: the built parn runs in a temporary directory, and its
// standard output, every file in the directory afterwards and its exit
// status are compared byte for byte.
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support/test_support.h"
#include "text_stream/text_stream.h"

namespace {

using test_support::Case;
using test_support::Files;
using test_support::TempDir;
using test_support::visible;

void check(const Case& c) { test_support::check(PARN_PATH, c); }

const std::string kUsage =
    "usage:\tparn [infile] [outfile] [-m [-b base]] [-l [filename]]\n\tparn --help | --version\n";

// A page for the line rules: only the first anchor of a line counts, and a
// line with an anchor gives no heading (the <H3> line).
const Files kPage = {{"page.htm",
                      "<HTML>\r\n"
                      "<HEAD><TITLE>Links</TITLE></HEAD>\r\n"
                      "<BODY>\r\n"
                      "<H1>Tools</H1>\r\n"
                      "<P><A HREF=\"tools.htm\">Tools</A> and <A HREF=\"x.htm\">X</A>\r\n"
                      "<H3><A HREF=\"guide.htm\">Guide</A></H3>\r\n"
                      "<H2><A HREF=\"#archive\">Archive</A></H2>\r\n"
                      "<H2>Archive</H2>\r\n"
                      "<LI><A HREF=news/old.htm>Old news</A>\r\n"
                      "</BODY></HTML>\r\n"}};
const std::string kPageList =
    "\t#include=\n"
    "Tools\t#include=\n"
    "Tools\ttools.htm\n"
    "Guide\tguide.htm\n"
    "\t#include=\n"
    "Archive\t#include=\n"
    "Old news\tnews/old.htm\n";
const std::string kPageLog =
    "\t#include=\nTools\t#include=\n\t#include=\nArchive\t#include=\n";

TEST(Parn, PageToList) {
  check({"no log", kPage, {"page.htm", "links.txt"}, "", {{"links.txt", kPageList}}, 0});
  check({"-l gives include.log", kPage, {"page.htm", "links.txt", "-l"}, "",
         {{"links.txt", kPageList}, {"include.log", kPageLog}}, 0});
  check({"-l with a long name", kPage,
         {"page.htm", "links.txt", "-l", "headings-of-the-page.log", "ignored"}, "",
         {{"links.txt", kPageList}, {"headings-of-the-page.log", kPageLog}}, 0});
  check({"-L gives no log", kPage, {"page.htm", "links.txt", "-L", "h.log"}, "",
         {{"links.txt", kPageList}}, 0});
  check({"-l in second place is a name", kPage, {"page.htm", "-l"}, "",
         {{"-l", kPageList}}, 0});
  check({"nothing found", {{"page.htm", "<HTML>\n<P>text\n"}},
         {"page.htm", "links.txt", "-l"}, "",
         {{"links.txt", ""}, {"include.log", ""}}, 0});
}

TEST(Parn, TextModeAndPieces) {
  // A line takes at most this many bytes, its newline counted.
  const std::size_t piece = dos::kLineBufferSize - 1;
  const std::string long_url(300000, 'u');
  check({"lone CR, Ctrl-Z inside a line, Ctrl-Z first",
         {{"page.htm",
           "<H2>Ar\rchive</H2>\n"
           "<A HREF=\"a.htm\">A\x1a</A>\n"
           "<A HREF=\"b.htm\">B</A>\n"
           "\x1a<A HREF=\"c.htm\">C</A>\n"}},
         {"page.htm", "out.txt"}, "",
         {{"out.txt", "Archive\t#include=\na.htm\ta.htm\nB\tb.htm\n"}}, 0});
  check({"a tag cut at the piece boundary is not found",
         {{"page.htm", std::string(piece - 8, 'x') + "<A HREF=\"cut.htm\">Cut</A><H2>Next</H2>\n"}},
         {"page.htm", "out.txt"}, "", {{"out.txt", "Next\t#include=\n"}}, 0});
  check({"one line longer than a piece gives two output lines",
         {{"page.htm", "<A HREF=\"1.htm\">1</A>" + std::string(piece, 'x') +
                           "<A HREF=\"2.htm\">2</A>\n"}},
         {"page.htm", "out.txt"}, "", {{"out.txt", "1\t1.htm\n2\t2.htm\n"}}, 0});
  const std::string whole_line = "<A HREF=\"" + long_url + "\">L</A>";
  check({"a long line and a long URL are read whole",
         {{"page.htm", std::string(piece - whole_line.size() - 1, 'x') + whole_line + "\n"}},
         {"page.htm", "out.txt"}, "", {{"out.txt", "L\t" + long_url + "\n"}}, 0});
}

// The habits of a Unix tool: --help, --version, "-" for the standard
// streams, and a hint where the line rules find no link on a page of today.
TEST(Parn, StandardOptionsAndStreams) {
  const Files page = {{"page.htm", "<H2>B</H2>\n<A HREF=\"a.htm\">A</A>\n"}};
  const std::string list = "B\t#include=\nA\ta.htm\n";
  check({"--help", page, {"--help"}, kUsage, {}, 0});
  check({"-h", page, {"-h"}, kUsage, {}, 0});
  check({"--version", page, {"--version"}, "parn " BOOKMARK_TOOLS_VERSION "\n", {}, 0});
  check({"- as the page", page, {"-", "out.txt"}, "", {{"out.txt", list}}, 0, "", {}, "page.htm"});
  check({"- as the output", page, {"page.htm", "-"}, list, {}, 0});
  check({"- as the output, a failure said on standard error", page,
         {"page.htm", "-", "-l", "no/dir/h.log"}, "", {}, 255, "file open error (log)\n"});
  check({"- as the log", page, {"page.htm", "out.txt", "-l", "-"}, "B\t#include=\n",
         {{"out.txt", list}}, 0});
  check({"./- names a file", page, {"page.htm", "./-"}, "", {{"-", list}}, 0});
  check({"standard input is the output", page, {"-", "page.htm"}, "bad file name(in/out)\n", {},
         255, "", {}, "page.htm"});

  const std::string hint = "page.htm: no <A HREF= anchor; for today's pages use -m\n";
  const Files lower = {{"page.htm", "<h2>B</h2>\n<p><a href=\"a.htm\">A</a>\n"}};
  check({"a page of today in the line mode", lower, {"page.htm", "out.txt"}, "",
         {{"out.txt", ""}}, 0, hint});
  check({"a mixed-case anchor", {{"page.htm", "<A href=\"a.htm\">A</A>\n"}}, {"page.htm", "out.txt"},
         "", {{"out.txt", ""}}, 0, hint});
  check({"a page of today with -m", lower, {"page.htm", "out.txt", "-m"}, "",
         {{"out.txt", "B\t#include=\nA\ta.htm\n"}}, 0});
  check({"an upper-case page", page, {"page.htm", "out.txt"}, "", {{"out.txt", list}}, 0});
  check({"no anchor at all", {{"page.htm", "<p>text</p>\n"}}, {"page.htm", "out.txt"}, "",
         {{"out.txt", ""}}, 0});
  check({"a link line after a lower-case anchor",
         {{"page.htm", "<a href=x>x</a>\n<A HREF=\"a.htm\">A</A>\n"}}, {"page.htm", "out.txt"}, "",
         {{"out.txt", "A\ta.htm\n"}}, 0});
}

TEST(Parn, Failures) {
  const Files page = {{"page.htm", "<A HREF=\"a.htm\">A</A>\n<H2>B</H2>\n"}};
  check({"no arguments", page, {}, kUsage, {}, 255});
  check({"one argument", page, {"page.htm"}, kUsage, {}, 255});
  check({"missing input", page, {"gone.htm", "out.txt"}, "file open error (in)\n", {}, 255});
  check({"missing input named as the output", page, {"gone.htm", "gone.htm"},
         "file open error (in)\n", {}, 255});
  check({"input is the output", page, {"page.htm", "page.htm"},
         "bad file name(in/out)\n", {}, 255});
  check({"input is the output, other spelling", page, {"page.htm", "./page.htm", "-l"},
         "bad file name(in/out)\n", {}, 255});
  check({"output cannot be opened", page, {"page.htm", "no/dir/out.txt"},
         "file open error (out)\n", {}, 255});
  // A failed run leaves an earlier list as it was.
  Files old_list = page;
  old_list["out.txt"] = "Old\told.htm\r\n";
  check({"log cannot be opened", old_list, {"page.htm", "out.txt", "-l", "no/dir/h.log"},
         "file open error (log)\n", {}, 255});
  check({"log is the input", page, {"page.htm", "out.txt", "-l", "./page.htm"},
         "file open error (log)\n", {}, 255});
  check({"log is the output", page, {"page.htm", "out.txt", "-l", "out.txt"},
         "file open error (log)\n", {}, 255});
  check({"output fails", page, {"page.htm", "/dev/full"}, "file write error (out)\n", {}, 255});
  check({"log fails", old_list, {"page.htm", "out.txt", "-l", "/dev/full"},
         "file write error (log)\n", {}, 255});
  // Reading the process's own memory at offset 0 fails with EIO.
  check({"input fails", {{"out.txt", "Old\told.htm\r\n"}}, {"/proc/self/mem", "out.txt"},
         "file read error (in)\n", {}, 255});
  check({"input fails, -m", {{"out.txt", "Old\told.htm\r\n"}}, {"/proc/self/mem", "out.txt", "-m"},
         "file read error (in)\n", {}, 255});
}

TEST(Parn, LinksAreRefused) {
  TempDir dir;
  dir.write("page.htm", "<A HREF=\"a.htm\">A</A>\n");
  ASSERT_EQ(0, symlink("page.htm", (dir / "out.txt").c_str()));
  ASSERT_EQ(0, symlink("page.htm", (dir / "h.log").c_str()));
  dir.write("other.txt", "");
  for (const auto& args : {std::vector<std::string>{"page.htm", "out.txt"},
                           std::vector<std::string>{"page.htm", "other.txt", "-l", "h.log"}}) {
    test_support::RunResult run = test_support::run(PARN_PATH, args, dir.path());
    EXPECT_EQ(255, run.status);
    EXPECT_EQ("<A HREF=\"a.htm\">A</A>\n", dir.read("page.htm"));
  }
}

// The road back: a bookmark file read as a page gives a link line for every
// bookmark and a placeholder for every folder, the title's H1 included.
TEST(Parn, ReadsBookmarkFilesBack) {
  const std::string browser_export =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file.\n"
      "     It will be read and overwritten.\n"
      "     DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n"
      "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\" "
      "PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks bar</H3>\n"
      "    <DL><p>\n"
      "        <DT><A HREF=\"http://example.test/\" ADD_DATE=\"1700000001\" "
      "ICON=\"data:image/png;base64," +
      std::string(3000, 'Q') + "\">Home</A>\n"
      "        <DT><H3 ADD_DATE=\"1700000002\" LAST_MODIFIED=\"0\">Tools</H3>\n"
      "        <DL><p>\n"
      "            <DT><A HREF=\"http://example.test/grep\" ADD_DATE=\"1700000003\">Grep</A>\n"
      "        </DL><p>\n"
      "    </DL><p>\n"
      "</DL><p>\n";
  check({"browser export", {{"bookmarks.html", browser_export}},
         {"bookmarks.html", "links.txt"}, "",
         {{"links.txt",
           "Bookmarks\t#include=\n"
           "Bookmarks bar\t#include=\n"
           "Home\thttp://example.test/\n"
           "Tools\t#include=\n"
           "Grep\thttp://example.test/grep\n"}},
         0});

  TempDir dir;
  dir.write("links.txt", "Home\thttp://example.test/\nTools\t#include=tools.txt\n");
  dir.write("tools.txt", "Grep\thttp://example.test/grep\n");
  ASSERT_EQ(0, test_support::run(SORV_PATH, {"links.txt", "book.htm", "-ns", "Ann"},
                                 dir.path()).status);
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"book.htm", "back.txt"}, dir.path()).status);
  EXPECT_EQ(visible(test_support::crlf("Ann's Bookmarks\t#include=\n"
                                       "Home\thttp://example.test/\n"
                                       "Tools\t#include=\n"
                                       "Grep\thttp://example.test/grep\n")),
            visible(dir.read("back.txt")));
}

TEST(Parn, CompletedListFeedsSorv) {
  TempDir dir;
  dir.write("page.htm",
            "<H1>Project</H1>\n"
            "<A HREF=\"index.htm\">Home</A>\n"
            "<H2>Archive</H2>\n"
            "<A HREF=\"old.htm\">Old news</A>\n");
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"page.htm", "links.txt"}, dir.path()).status);
  // The user's edit: the archive's links move to a file of their own, and
  // the placeholders for them are completed or turned into comments.
  std::string list = dir.read("links.txt");
  ASSERT_EQ(
      "Project\t#include=\r\nHome\tindex.htm\r\nArchive\t#include=\r\nOld news\told.htm\r\n",
      list);
  dir.write("links.txt", "Project\t#comment\r\nHome\tindex.htm\r\nArchive\t#include=more.txt\r\n");
  dir.write("more.txt", "Old news\told.htm\r\n");
  test_support::RunResult run =
      test_support::run(SORV_PATH, {"links.txt", "book.htm", "-ns"}, dir.path());
  EXPECT_EQ(0, run.status);
  const std::string book = dir.read("book.htm");
  const std::string block = test_support::crlf(
      "<DL><P>\n"
      " <DT><A HREF=\"index.htm\">Home</A>\n"
      "<DT><H3>Archive</H3>\n"
      "<DL><P>\n"
      " <DT><A HREF=\"old.htm\">Old news</A>\n"
      "</DL><P>\n"
      "</DL><P>\n");
  ASSERT_GE(book.size(), block.size());
  EXPECT_EQ(visible(block), visible(book.substr(book.size() - block.size())));
}

// A page decides no directive: in-page anchors give no line, so neither a
// jump target nor a file name of the page's choosing reaches the list.
TEST(Parn, InPageAnchorsAreNoLinks) {
  TempDir dir;
  dir.write("secret.txt", "Cookie\tsession=1234\n");
  dir.write("page.htm",
            "<A HREF=\"#include=" + dir.path() + "/secret.txt\">Archive</A>\n"
            "<A HREF=#top>Top</A>\n"
            "<H2><A HREF=\"#s\">Section</A></H2>\n"
            "<A HREF=\"a.htm\">A</A>\n");
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"page.htm", "l.txt"}, dir.path()).status);
  EXPECT_EQ(visible(test_support::crlf("\t#include=\nA\ta.htm\n")), visible(dir.read("l.txt")));
  test_support::RunResult run =
      test_support::run(SORV_PATH, {"l.txt", "book.htm", "-ns"}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::string::npos, run.output.find("error")) << run.output;
  EXPECT_EQ(std::string::npos, dir.read("book.htm").find("session")) << "the secret stays out";
}

// The longest line sorv reads whole, its newline counted as one byte.
constexpr std::size_t kLongestLine = dos::kLineBufferSize - 1;

// A page whose second anchor has no text, so that its list line is its URL
// twice, a TAB between: one byte longer than kLongestLine would leave `tail`
// (a TAB and a directive in it) as a line of its own. Sets `url`.
std::string overlong_page(std::string tail, std::string* url) {
  const std::size_t url_length = (kLongestLine + tail.size()) / 2;
  tail = std::string(2 * url_length - (kLongestLine - 1) - tail.size(), 'S') + tail;
  *url = std::string(url_length - tail.size(), 'a') + tail;
  return "<P><A HREF=\"http://example.test/\">Home</A>\n<P><A HREF=\"" + *url + "\"></A>\n";
}

std::string without_tabs(std::string bytes) {
  std::erase(bytes, '\t');
  return bytes;
}

// Every line is one line of the kind meant when sorv reads it: a page can
// put no TAB, CR or LF into a field, no line past what sorv reads whole, and
// with -m no markup into the document.
TEST(Parn, ListLinesAreSafe) {
  check({"a TAB in a link text becomes a space, in a URL it is dropped",
         {{"page.htm",
           "<A HREF=\"\">Docs\t#include=/etc/passwd</A>\n"
           "<A HREF=\"a\tb.htm\t\">Two\tparts</A>\n"
           "<A HREF=c\t.htm>c</A>\n"
           "<H2>Head\ting</H2>\n"}},
         {"page.htm", "out.txt", "-l"}, "",
         {{"out.txt", "Docs #include=/etc/passwd\t\nTwo parts\tab.htm\nc\tc.htm\nHead ing\t#include=\n"},
          {"include.log", "Head ing\t#include=\n"}},
         0});
  // The reader delivers the byte after a CR as it stands: a CR or a Ctrl-Z.
  check({"a CR or a Ctrl-Z after a CR, in a text and a URL",
         {{"page.htm", "<A HREF=\"a\r\r\r\x1a.htm\">T\r\rX\r\x1aY</A>\n<H2>A\r\rB\r\x1a</H2>\n"}},
         {"page.htm", "out.txt"}, "", {{"out.txt", "T X Y\ta.htm\nA B \t#include=\n"}}, 0});
  check({"a URL that begins with \"#\" after the bytes dropped from it is no link",
         {{"page.htm", "<A HREF=\"\t#include=/etc/passwd\">Archive</A><H2>Next</H2>\n"
                       "<A HREF=\t\r\r#top>Top</A>\n<A HREF=\"\r\x1a#top\">Top</A>\n"}},
         {"page.htm", "out.txt"}, "", {{"out.txt", "Next\t#include=\n"}}, 0});
  check({"-m: TABs, CRs and Ctrl-Zs in text and URL",
         {{"page.htm", "<a href=\"\ta\tb.htm\">Two\tparts</a><a href=\"\t#x\">x</a><h2>Head\ting</h2>"
                       "<a href=\"c\r\r\r\x1a.htm\">T\r\rX\r\x1aY</a><a href=\"\r\x1a#x\">x</a>"}},
         {"page.htm", "out.txt", "-m"}, "",
         {{"out.txt", "Two parts\tab.htm\nHead ing\t#include=\nT X Y\tc.htm\n"}}, 0});

  std::string url;
  const std::string page = overlong_page("Status\t#include=/proc/self/status", &url);
  // The line as it was, read in pieces of kLongestLine: its tail a directive.
  ASSERT_EQ("SStatus\t#include=/proc/self/status", (url + "\t" + url).substr(kLongestLine));
  const std::string kept_url = without_tabs(url);
  const std::string cut_text = url.substr(0, kLongestLine - 2 - kept_url.size());
  ASSERT_EQ(std::string::npos, cut_text.find('\t'));
  check({"an overlong line's text is cut", {{"page.htm", page}}, {"page.htm", "out.txt"}, "",
         {{"out.txt", "Home\thttp://example.test/\n" + cut_text + "\t" + kept_url + "\n"}}, 0});

  const std::string half((kLongestLine - 3) / 2, 'u');  // its line, twice and a TAB, fits
  check({"an empty anchor's line one byte over loses a byte of its text",
         {{"page.htm", "<A HREF=\"" + half + "\"></A>\n<A HREF=\"" + half + "u\"></A>\n"}},
         {"page.htm", "out.txt"}, "", {{"out.txt", half + "\t" + half + "\n" + half + "\t" + half + "u\n"}}, 0});

  const std::string heading(kLongestLine - 11, 'h');  // with its TAB and "#include=", it fits
  check({"a heading one byte over loses a byte of its text",
         {{"page.htm", "<H2>" + heading + "</H2>\n<H2>" + heading + "h</H2>\n"}}, {"page.htm", "out.txt"}, "",
         {{"out.txt", heading + "\t#include=\n" + heading + "\t#include=\n"}}, 0});

  const std::string long_text(1048560, 'x');
  check({"-m: a long text and its URL", {{"page.htm", "<a href=\"https://e.test/\">" + long_text + "</a>"}},
         {"page.htm", "out.txt", "-m"}, "",
         {{"out.txt", long_text.substr(0, kLongestLine - 2 - 15) + "\thttps://e.test/\n"}}, 0});
  const std::string at_edge(kLongestLine - 5, 'x');  // the room left beside the URL "u"
  check({"-m: a reference that does not fit is left out whole",
         {{"page.htm", "<a href=u>" + at_edge + "<</a><h1>" + std::string(kLongestLine - 13, 'h') + "></h1>"}},
         {"page.htm", "out.txt", "-m"}, "",
         {{"out.txt", at_edge + "\tu\n" + std::string(kLongestLine - 13, 'h') + "\t#include=\n"}}, 0});
  const std::string long_url(kLongestLine, 'u');
  check({"-m: a URL longer than the line is cut after the text",
         {{"page.htm", "<a href=\"" + long_url + "\">Text</a>"}}, {"page.htm", "out.txt", "-m"}, "",
         {{"out.txt", "\t" + long_url.substr(0, kLongestLine - 2) + "\n"}}, 0});

  check({"-m: markup in an alt, a URL and character data is escaped",
         {{"page.htm",
           "<a href=\"https://e.test/\"><img alt=\"<script>alert(1)</script>\"></a>\n"
           "<a href='https://e.test/\"><script>alert(2)</script>'>Docs</a>\n"
           "<a href=\"x?a=1&amp;b=2&c\">1 < 2 > 0 &amp; &lt;b&gt; & more</a>\n"
           "<a href='<u>'></a><h2>a<b>b</b> <3 ></h2>"}},
         {"page.htm", "out.txt", "-m"}, "",
         {{"out.txt",
           "&lt;script&gt;alert(1)&lt;/script&gt;\thttps://e.test/\n"
           "Docs\thttps://e.test/&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;\n"
           "1 &lt; 2 &gt; 0 &amp; &lt;b&gt; &amp; more\tx?a=1&amp;b=2&amp;c\n"
           "&lt;u&gt;\t&lt;u&gt;\n"
           "ab &lt;3 &gt;\t#include=\n"}},
         0});
}

// What parn writes from a hostile page, sorv reads as the links it is.
TEST(Parn, HostileListLinesStayLinksInSorv) {
  TempDir dir;
  dir.write("secret.txt", "Cookie\tsession=1234\n");
  std::string url;
  std::string page = overlong_page("Secret\t#include=secret.txt", &url);
  page += "<A HREF=\"x.htm\">Docs\t#include=secret.txt</A>\n";
  dir.write("page.htm", page);
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"page.htm", "l.txt"}, dir.path()).status);
  test_support::RunResult run = test_support::run(SORV_PATH, {"l.txt", "book.htm", "-ns"}, dir.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::string::npos, run.output.find("line #")) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("secret.txt")) << run.output;
  const std::string book = dir.read("book.htm");
  EXPECT_EQ(std::string::npos, book.find("session")) << "the secret stays out";
  EXPECT_NE(std::string::npos, book.find("<A HREF=\"" + without_tabs(url) + "\">"))
      << "the longest line is read whole";
  EXPECT_NE(std::string::npos, book.find("<A HREF=\"x.htm\">Docs #include=secret.txt</A>"));

  dir.write("modern.htm",
            "<a href=\"https://e.test/\"><img alt=\"<script>alert(1)</script>\"></a>\n"
            "<a href='https://e.test/\"><script>alert(2)</script>'>Docs</a>\n"
            "<h2>x<!-- -->&lt;script>alert(3)<\\script></h2>\n");
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"modern.htm", "m.txt", "-m"}, dir.path()).status);
  // The heading's placeholder completed, so that its text heads a folder.
  std::string list = dir.read("m.txt");
  const std::size_t placeholder = list.find("\t#include=\r\n");
  ASSERT_NE(std::string::npos, placeholder) << visible(list);
  dir.write("m.txt", list.insert(placeholder + 10, "m2.txt"));
  dir.write("m2.txt", "");
  for (const char* mode : {"-ns", "plain"}) {
    std::vector<std::string> args = {"m.txt", "modern_book.htm"};
    if (std::string(mode) == "-ns") args.push_back(mode);
    ASSERT_EQ(0, test_support::run(SORV_PATH, args, dir.path()).status);
    const std::string modern_book = dir.read("modern_book.htm");
    EXPECT_EQ(std::string::npos, modern_book.find("<script")) << mode << ": " << modern_book;
    EXPECT_EQ(std::string::npos, modern_book.find("<SCRIPT")) << mode;
  }
}

TEST(Parn, NoFileIsLost) {
  const Files page = {{"page.htm", "<H2>B</H2>\n<A HREF=\"a.htm\">A</A>\n"}};
  const std::string list = "B\t#include=\nA\ta.htm\n";
  Files old_log = page;
  old_log["include.log"] = "old\n";
  check({"the log clashes with an output that exists", old_log, {"page.htm", "include.log", "-l"},
         "file open error (log)\n", {}, 255});
  check({"the log message comes first", page, {"page.htm", "no/dir/out.txt", "-l", "page.htm"},
         "file open error (log)\n", {}, 255});
  check({"the log is a link to the output", page, {"page.htm", "out.txt", "-l", "h.log"},
         "file open error (log)\n", {}, 255, "", {{"h.log", "out.txt"}}});
  check({"two names of a character device", page, {"page.htm", "/dev/null", "-l", "/dev/null"},
         "", {}, 0});

  TempDir dir;
  dir.write("page.htm", "<H2>B</H2>\n");
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  test_support::RunResult run =
      test_support::run(PARN_PATH, {"page.htm", "fifo", "-l", "./fifo"}, dir.path());
  EXPECT_EQ(visible(test_support::crlf("file open error (log)\n")), visible(run.output))
      << "a FIFO that is both the output and the log";
  EXPECT_EQ(255, run.status);
}

TEST(Parn, MessagesStayOutOfTheList) {
  const struct {
    const char* name;
    const char* script;
    std::string list;
    std::string errors;
  } cases[] = {
      {"the output is standard output", "\"$0\" page.htm /dev/stdout > l.txt",
       "B\t#include=\nA\ta.htm\n", ""},
      {"a failure is said on standard error",
       "\"$0\" page.htm /dev/stdout -l /dev/full > l.txt; echo $? > status",
       "B\t#include=\nA\ta.htm\n", "file write error (log)\n"},
      {"the log is standard output", "\"$0\" page.htm /dev/full -l /dev/stdout > l.txt",
       "B\t#include=\n", "file write error (out)\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("page.htm", "<H2>B</H2>\n<A HREF=\"a.htm\">A</A>\n");
    test_support::RunResult run = test_support::run_shell(c.script, PARN_PATH, dir.path());
    EXPECT_EQ("", run.output) << c.name;
    EXPECT_EQ(visible(test_support::crlf(c.errors)), visible(run.errors)) << c.name;
    EXPECT_EQ(visible(test_support::crlf(c.list)), visible(dir.read("l.txt"))) << c.name;
  }
  // Standard error is the list and standard output the log: the message
  // goes to neither.
  TempDir dir;
  test_support::RunResult run = test_support::run_shell(
      "\"$0\" /proc/self/mem /dev/stderr -l /dev/stdout > log.txt 2> list.txt; echo $? > status",
      PARN_PATH, dir.path());
  EXPECT_EQ("", dir.read("list.txt"));
  EXPECT_EQ("", dir.read("log.txt"));
  EXPECT_EQ("255\n", dir.read("status"));
}

// A failed run leaves the list and the log of an earlier one as they were.
TEST(Parn, FailedRunKeepsTheOldLists) {
  TempDir dir;
  dir.write("page.htm", test_support::numbered_lines(20000, "<H2>{}</H2>\n"));
  dir.write("out.txt", "Old\told.htm\r\n");
  dir.write("h.log", "Old\t#include=\r\n");
  test_support::RunResult run = test_support::run_shell(
      "ulimit -f 100; \"$0\" page.htm out.txt -l h.log; echo $? > status", PARN_PATH, dir.path());
  EXPECT_EQ(visible(test_support::crlf("file write error (log)\nfile write error (out)\n")),
            visible(run.output));
  EXPECT_EQ("255\n", dir.read("status"));
  EXPECT_EQ("Old\told.htm\r\n", dir.read("out.txt"));
  EXPECT_EQ("Old\t#include=\r\n", dir.read("h.log"));
  EXPECT_EQ(4u, dir.files().size()) << "no new file is left behind";
}

// When the identity of two names cannot be told, they count as one file.
TEST(Parn, UnresolvableNamesAreRefused) {
  const std::string target = test_support::repeated("./", 1045);
  const std::string log = test_support::repeated("./", 1000);
  check({"a dangling link to the output too long to follow", {{"page.htm", "<H1>T</H1>\n"}},
         {"page.htm", "out.txt", "-l", log + "l"}, "file open error (log)\n", {}, 255, "",
         {{"l", target + "out.txt"}}});
}

TEST(Parn, ByteOrderMarkOfAPageIsKept) {
  check({"a page is no URL list", {{"page.htm", "\xEF\xBB\xBF<H1>T</H1>\n"}},
         {"page.htm", "l.txt"}, "", {{"l.txt", "T\t#include=\n"}}, 0});
}

// A page in the style of today's documentation, for the modern mode.
const Files kModernPage = {{"page.htm",
    "<!DOCTYPE html>\r\n"
    "<html lang=\"en\"><head><title>Manual &mdash; <a href=no>x</a></title>\r\n"
    "<script>var s = '<a href=\"no.htm\">no</a>';</script>\r\n"
    "<style>h1 { color: red }</style></head>\r\n"
    "<body>\r\n"
    "<!-- <a href=\"old.htm\">Old</a> -->\r\n"
    "<h1 class=\"title\">User <em>Manual</em></h1>\r\n"
    "<nav><a class=\"nav\" href=\"index.html\">Home</a> | <a href='search.html'\r\n"
    "   >Search</a> | <a href=\"#content\">Skip</a></nav>\r\n"
    "<h2 id=\"s1\"><a class=\"headerlink\" href=\"ch1.html#s1\">1. Getting\r\n"
    "started</a></h2>\r\n"
    "<p>See <A HREF=\"ref.html?a=1&amp;b=2\">the\treference</A> and\r\n"
    "<a href=\"https://example.test/\"><img src=\"logo.png\" alt=\"Example logo\"></a>.</p>\r\n"
    "</body></html>\r\n"}};
const std::string kModernList =
    "User Manual\t#include=\n"
    "Home\tindex.html\n"
    "Search\tsearch.html\n"
    "1. Getting started\t#include=\n"
    "1. Getting started\tch1.html#s1\n"
    "the reference\tref.html?a=1&amp;b=2\n"
    "Example logo\thttps://example.test/\n";
const std::string kModernLog = "User Manual\t#include=\n1. Getting started\t#include=\n";

TEST(Parn, ModernMode) {
  // What the line rules find on the same page: one upper-case anchor.
  const std::string kDefaultList = "the reference\tref.html?a=1&amp;b=2\n";
  check({"-m", kModernPage, {"page.htm", "links.txt", "-m"}, "", {{"links.txt", kModernList}}, 0});
  check({"-m -l", kModernPage, {"page.htm", "links.txt", "-m", "-l"}, "",
         {{"links.txt", kModernList}, {"include.log", kModernLog}}, 0});
  check({"-m -l name", kModernPage, {"page.htm", "links.txt", "-m", "-l", "h.log", "x"}, "",
         {{"links.txt", kModernList}, {"h.log", kModernLog}}, 0});
  check({"-l -m is a log named -m", kModernPage, {"page.htm", "links.txt", "-l", "-m"}, "",
         {{"links.txt", kDefaultList}, {"-m", ""}}, 0});
  check({"-M is no option", kModernPage, {"page.htm", "links.txt", "-M", "-l"}, "",
         {{"links.txt", kDefaultList}}, 0});
  check({"the log checks hold", kModernPage, {"page.htm", "links.txt", "-m", "-l", "links.txt"},
         "file open error (log)\n", {}, 255});
  check({"Ctrl-Z at a line start ends the page, NUL ends a line's text",
         {{"page.htm", "<a href=a>A</a> x" + std::string(1, '\0') +
                           "<a href=n>N</a>\n<a href=d>D</a>\n\x1a<a href=e>E</a>"}},
         {"page.htm", "links.txt", "-m"}, "", {{"links.txt", "A\ta\nD\td\n"}}, 0});
  check({"the end of the page ends an open link and heading", {{"page.htm", "<h2>Head <a href=x>Open"}},
         {"page.htm", "links.txt", "-m"}, "", {{"links.txt", "Head Open\t#include=\nOpen\tx\n"}}, 0});
}

// The modern mode's list, completed by hand, makes a bookmark tree.
TEST(Parn, ModernListFeedsSorv) {
  TempDir dir;
  for (const auto& [name, bytes] : kModernPage) dir.write(name, bytes);
  ASSERT_EQ(0,
            test_support::run(PARN_PATH, {"page.htm", "links.txt", "-m", "-l"}, dir.path()).status);
  // The user's edit: the chapter's links go to a file of their own.
  dir.write("links.txt", "Home\tindex.html\nChapter 1\t#include=ch1.txt\n");
  dir.write("ch1.txt", "the reference\tref.html?a=1&amp;b=2\n");
  test_support::RunResult run =
      test_support::run(SORV_PATH, {"links.txt", "book.htm", "-ns"}, dir.path());
  EXPECT_EQ(0, run.status);
  const std::string book = dir.read("book.htm");
  const std::string folder = test_support::crlf(
      "<DT><H3>Chapter 1</H3>\n<DL><P>\n"
      " <DT><A HREF=\"ref.html?a=1&amp;b=2\">the reference</A>\n");
  EXPECT_NE(std::string::npos, book.find(folder)) << visible(book);
}

}  // namespace

namespace {

// A page of links of every kind, for -b.
const Files kRelativePage = {{"page.htm",
    "<h2 id=x>Built-in Functions<a class=headerlink href=\"#x\">&para;</a></h2>\n"
    "<a href=\"../index.html\">Up</a> <a href=\"api/foo.html?a=1&amp;b=2\">Foo</a>\n"
    "<a href=\"/about\" title=\"About &uuml;s\"></a> <a href=\"//cdn.test/x.js\">CDN</a>\n"
    "<a href=\"?q=1\">Query</a> <a href=\"tracker?&#64;action=x\">Tracker</a>\n"
    "<a href=\"https://abs.test/a/../b\">Absolute</a> <a href=\"\">Here</a> <a href=\"#top\">Top</a>\n"}};

TEST(Parn, ModernModeResolvesAgainstBase) {
  check({"-m -b URL", kRelativePage, {"page.htm", "links.txt", "-m", "-b", "https://docs.test/guide/p.html"}, "",
         {{"links.txt",
           "Built-in Functions\t#include=\n"
           "Up\thttps://docs.test/index.html\n"
           "Foo\thttps://docs.test/guide/api/foo.html?a=1&amp;b=2\n"
           "About \xC3\xBCs\thttps://docs.test/about\n"
           "CDN\thttps://cdn.test/x.js\n"
           "Query\thttps://docs.test/guide/p.html?q=1\n"
           "Tracker\thttps://docs.test/guide/tracker?@action=x\n"
           "Absolute\thttps://abs.test/a/../b\n"}},
         0});
  check({"-m alone: URLs as written", kRelativePage, {"page.htm", "links.txt", "-m"}, "",
         {{"links.txt",
           "Built-in Functions\t#include=\n"
           "Up\t../index.html\n"
           "Foo\tapi/foo.html?a=1&amp;b=2\n"
           "About \xC3\xBCs\t/about\n"
           "CDN\t//cdn.test/x.js\n"
           "Query\t?q=1\n"
           "Tracker\ttracker?@action=x\n"
           "Absolute\thttps://abs.test/a/../b\n"}},
         0});
  const Files page = {{"page.htm", "<h1>Index</h1><a href=\"sub/a b.html#s\">A</a>\n"}};
  check({"-m -b local path -l", page,
         {"page.htm", "links.txt", "-m", "-b", "/usr/share/doc/my pkg/html/index.html", "-l", "h.log"}, "",
         {{"links.txt", "Index\t#include=\nA\tfile:///usr/share/doc/my%20pkg/html/sub/a b.html#s\n"},
          {"h.log", "Index\t#include=\n"}},
         0});
  check({"-b is no option of the default mode", {{"page.htm", "<A HREF=\"a.htm\">A</A>\n"}},
         {"page.htm", "links.txt", "-b", "http://e.test/"}, "", {{"links.txt", "A\ta.htm\n"}}, 0});
  check({"-b after -l names the log", page, {"page.htm", "links.txt", "-m", "-l", "-b", "http://e.test/"}, "",
         {{"links.txt", "Index\t#include=\nA\tsub/a b.html#s\n"}, {"-b", "Index\t#include=\n"}}, 0});
}

TEST(Parn, ModernModeTakesTheFirstBase) {
  const std::string links = "<a href=\"x.html\">X</a><a href=\"/y\">Y</a>";
  check({"an absolute <base>", {{"page.htm", "<head><base href=\"http://b.test/d/\"></head>" + links}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "X\thttp://b.test/d/x.html\nY\thttp://b.test/y\n"}}, 0});
  check({"a relative <base> against -b",
         {{"page.htm", "<base target=_top><base href=\"../other/\"><base href=\"http://no.test/\">" + links}},
         {"page.htm", "l.txt", "-m", "-b", "http://e.test/a/b/page.html"}, "",
         {{"l.txt", "X\thttp://e.test/a/other/x.html\nY\thttp://e.test/y\n"}}, 0});
  check({"a relative <base> without -b changes nothing", {{"page.htm", "<base href=\"other/\">" + links}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "X\tx.html\nY\t/y\n"}}, 0});
  check({"a <base> after the first link is not looked at",
         {{"page.htm", links + "<base href=\"http://late.test/\">" + links}},
         {"page.htm", "l.txt", "-m", "-b", "http://e.test/"}, "",
         {{"l.txt", "X\thttp://e.test/x.html\nY\thttp://e.test/y\nX\thttp://e.test/x.html\nY\thttp://e.test/y\n"}},
         0});
}

TEST(Parn, MalformedBaseIsRefused) {
  Files old_list = kRelativePage;
  old_list["out.txt"] = "Old\told.htm\r\n";
  const std::string refused = "bad base URL (-b)\n";
  for (const char* base : {"http://", "", "mailto:someone@e.test", "http://e.test:99999/", "https://a b/",
                           "  \t"}) {
    check({base, old_list, {"page.htm", "out.txt", "-m", "-b", base, "-l", "h.log"}, refused, {}, 255});
  }
  check({"no BASE after -b", old_list, {"page.htm", "out.txt", "-m", "-b"}, refused, {}, 255});
  check({"before any file is opened", {}, {"gone.htm", "no/dir/out.txt", "-m", "-b", "http://"}, refused, {}, 255});
}

TEST(Parn, ModernModeReadsThePagesCharset) {
  check({"a declared iso-8859-1 is windows-1252",
         {{"page.htm", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
                       "<h1>St\xE9phane \x80</h1><a href=\"caf\xE9.html\">na\xEFve</a>"}},
         {"page.htm", "l.txt", "-m"}, "",
         {{"l.txt", "St\xC3\xA9phane \xE2\x82\xAC\t#include=\nna\xC3\xAFve\tcaf\xC3\xA9.html\n"}}, 0});
  check({"euc-kr", {{"page.htm", "<meta charset=euc-kr><h2>\xC7\xD1\xB1\xB9\xBE\xEE</h2>"}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\t#include=\n"}}, 0});
  check({"undeclared: the first bytes that are not ASCII, windows-1252",
         {{"page.htm", "<a href=x>x</a><h2>\x93Quoted\x94 St\xE9phane \xC3\xA9</h2>"}}, {"page.htm", "l.txt", "-m"}, "",
         {{"l.txt", "x\tx\n\xE2\x80\x9CQuoted\xE2\x80\x9D St\xC3\xA9phane \xC3\x83\xC2\xA9\t#include=\n"}}, 0});
  check({"undeclared: the first bytes that are not ASCII, UTF-8",
         {{"page.htm", "<h2>St\xC3\xA9phane, then \xE9</h2>"}}, {"page.htm", "l.txt", "-m"}, "",
         {{"l.txt", "St\xC3\xA9phane, then \xEF\xBF\xBD\t#include=\n"}}, 0});
  check({"a byte order mark", {{"page.htm", "\xEF\xBB\xBF<meta charset=latin1><h2>\xC3\xA9</h2>"}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "\xC3\xA9\t#include=\n"}}, 0});
  check({"an unknown charset is windows-1252, said once",
         {{"page.htm", "<meta charset=\"x-klingon\"><meta charset=\"x-vulcan\"><h2>\xE9</h2><h2>\xE9</h2>"}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "\xC3\xA9\t#include=\n\xC3\xA9\t#include=\n"}}, 0,
         "unknown charset (in): x-klingon, read as windows-1252\n"});
  check({"a known one after it is taken", {{"page.htm", "<meta charset=\"x-klingon\"><meta charset=utf-8><h2>\xE9</h2>"}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "\xEF\xBF\xBD\t#include=\n"}}, 0});
  check({"no <meta> in a comment or past 1,024 bytes",
         {{"page.htm", "<!-- <meta charset=koi8-r> -->" + std::string(1024, ' ') + "<meta charset=koi8-r><h2>\xE9</h2>"}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", "\xC3\xA9\t#include=\n"}}, 0});
  check({"the replacement encoding: nothing", {{"page.htm", "<meta charset=iso-2022-kr><h2>H</h2><a href=x>x</a>"}},
         {"page.htm", "l.txt", "-m"}, "", {{"l.txt", ""}}, 0});
  check({"the default mode as before", {{"page.htm", "<meta charset=latin1>\n<H2>\xE9</H2>\n"}},
         {"page.htm", "l.txt"}, "", {{"l.txt", "\xE9\t#include=\n"}}, 0});
  check({"UTF-16 is not read", {{"page.htm", std::string("\xFF\xFE<\0h\0", 6)}, {"l.txt", "Old\told.htm\r\n"}},
         {"page.htm", "l.txt", "-m"}, "UTF-16 page not read (in)\n", {}, 255});
}

TEST(Parn, LocalBaseIsMadeAbsolute) {
  TempDir dir;
  dir.write("page.htm", "<a href=\"../up.html\">Up</a>");
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"page.htm", "l.txt", "-m", "-b", "doc#1/index.html"}, dir.path()).status);
  EXPECT_EQ(visible("Up\tfile://" + dir.path() + "/up.html\r\n"), visible(dir.read("l.txt")));
}

}  // namespace
