// End-to-end tests: the built parn runs in a temporary directory, and its
// standard output, every file in the directory afterwards and its exit
// status are compared byte for byte.
#include <algorithm>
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
    "usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]\n\tparn --help | --version\n";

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
  check({.name = "-l gives include.log",
         .inputs = kPage,
         .args = {"page.htm", "links.txt", "-l"},
         .output = "",
         .written = {{"links.txt", kPageList}, {"include.log", kPageLog}},
         .status = 0});
  check({.name = "-l with a long name",
         .inputs = kPage,
         .args = {"page.htm", "links.txt", "-l", "headings-of-the-page.log"},
         .output = "",
         .written = {{"links.txt", kPageList}, {"headings-of-the-page.log", kPageLog}},
         .status = 0});
  check({.name = "nothing found",
         .inputs = {{"page.htm", "<HTML>\n<P>text\n"}},
         .args = {"page.htm", "links.txt", "-l"},
         .output = "",
         .written = {{"links.txt", ""}, {"include.log", ""}},
         .status = 0});
}

// The whole text of --help.
const std::string kHelp =
    "usage:\tparn infile outfile [-m] [-b BASE] [-t] [-l [filename]]\n"
    "\tparn --help | -h | --version\n"
    "\n"
    "parn reads the HTML page infile and writes its links and headings to the URL\n"
    "list outfile, the input of sorv(1): a line \"text<TAB>URL\" for each link and\n"
    "\"heading<TAB>#include=\" for each heading. An infile of - is standard input,\n"
    "an outfile or log of - standard output; a file whose name begins with - is\n"
    "written ./-name. The options come after the two names, in any order, each\n"
    "once:\n"
    "\n"
    "  -m             read the page as today's HTML: every link, tags across lines,\n"
    "                 its charset; without -m only each line's first <A HREF= counts\n"
    "  -b BASE        resolve the links against the page's address BASE, a URL or a\n"
    "                 local path (implies -m)\n"
    "  -t             write a list tree: outfile holds the top level, and each\n"
    "                 folder or heading's section a list file beside it (implies -m)\n"
    "  -l [filename]  write the include placeholders to the heading log too,\n"
    "                 filename or include.log; an option after -l is that option\n"
    "  -h, --help     print this text\n"
    "  --version      print parn's version\n"
    "\n"
    "Examples:\n"
    "  parn page.htm links.txt -m -b https://docs.example.org/guide/\n"
    "  sorv links.txt book.htm -ns\n"
    "        a saved page's links, resolved as its browser does, as a bookmark file\n"
    "  mkdir tree && parn bookmarks.html tree/links.txt -t\n"
    "  sorv tree/links.txt bookmarks-new.html -ns\n"
    "        a browser's exported bookmarks as a tree of lists to edit, and back\n"
    "        (sorv finds each list's includes beside it, so it runs from anywhere)\n"
    "\n"
    "The manual: man parn\n";

// A page with a heading, a link in each mode's form and a relative one, and
// what each reading of it writes.
const Files kOptionsPage = {{"page.htm", "<H2>Guide</H2>\n<A HREF=\"a.htm\">A</A>\n<p><a href=\"b.htm\">B</a>\n"},
                            {"out.txt", "Old\told.htm\r\n"}};
const std::string kLineList = "Guide\t#include=\nA\ta.htm\n";
const std::string kModernOptionsList = "Guide\t#include=\nA\ta.htm\nB\tb.htm\n";
const std::string kBasedList = "Guide\t#include=\nA\thttp://e.test/d/a.htm\nB\thttp://e.test/d/b.htm\n";
const std::string kTreeList = "Guide\t#include=out-1.txt\n";
const std::string kTreeFolder = "A\ta.htm\nB\tb.htm\n";
const std::string kBasedFolder = "A\thttp://e.test/d/a.htm\nB\thttp://e.test/d/b.htm\n";

// Every word of a command line is used or refused: a refused line prints the
// usage and one line that names the word, ends with status 255 and touches
// no file (the old out.txt stays); "-" keeps its meaning.
TEST(Parn, CommandLines) {
  const std::string page = kOptionsPage.at("page.htm");
  const auto refused = [&](const char* name, std::vector<std::string> args, std::string why) {
    return Case{name, kOptionsPage, std::move(args), kUsage, {}, 255, "parn: " + why + "\n"};
  };
  const std::string not_an_option = " is not an option; the options are -m, -b BASE, -t and -l [filename]";
  const Case cases[] = {
      {"--help", {}, {"--help"}, kHelp, {}, 0},
      {"-h", {}, {"-h"}, kHelp, {}, 0},
      {"--version", {}, {"--version"}, "parn " BOOKMARK_TOOLS_VERSION "\n", {}, 0},
      {"two names", kOptionsPage, {"page.htm", "out.txt"}, "", {{"out.txt", kLineList}}, 0},
      {"-m", kOptionsPage, {"page.htm", "out.txt", "-m"}, "", {{"out.txt", kModernOptionsList}}, 0},
      {"-b implies -m", kOptionsPage, {"page.htm", "out.txt", "-b", "http://e.test/d/"}, "",
       {{"out.txt", kBasedList}}, 0},
      {"-t implies -m", kOptionsPage, {"page.htm", "out.txt", "-t"}, "",
       {{"out.txt", kTreeList}, {"out-1.txt", kTreeFolder}}, 0},
      {"-t -b -l, the outline example's order", kOptionsPage,
       {"page.htm", "out.txt", "-m", "-t", "-b", "http://e.test/d/", "-l"}, "",
       {{"out.txt", kTreeList}, {"out-1.txt", kBasedFolder}, {"include.log", kTreeList}}, 0},
      {"-l first, then its name, then -b", kOptionsPage,
       {"page.htm", "out.txt", "-l", "h.log", "-b", "http://e.test/d/"}, "",
       {{"out.txt", kBasedList}, {"h.log", "Guide\t#include=\n"}}, 0},
      {"-l -m: -m is an option, the log include.log", kOptionsPage, {"page.htm", "out.txt", "-l", "-m"}, "",
       {{"out.txt", kModernOptionsList}, {"include.log", "Guide\t#include=\n"}}, 0},
      {"-l ./-m: a log named -m", kOptionsPage, {"page.htm", "out.txt", "-l", "./-m"}, "",
       {{"out.txt", kLineList}, {"-m", "Guide\t#include=\n"}}, 0},
      {"./ names files like options", kOptionsPage, {"page.htm", "./-t"}, "", {{"-t", kLineList}}, 0},
      {"- as the page", {{"out.txt", "Old\told.htm\r\n"}, {"in.htm", page}}, {"-", "out.txt", "-m"}, "",
       {{"out.txt", kModernOptionsList}}, 0, "", {}, "in.htm"},
      {"- as the output", kOptionsPage, {"page.htm", "-"}, kLineList, {}, 0},
      {"- as the log", kOptionsPage, {"page.htm", "out.txt", "-l", "-"}, "Guide\t#include=\n",
       {{"out.txt", kLineList}}, 0},

      refused("an option as outfile", {"page.htm", "-m", "out.txt"},
              "-m is an option, not a file name; a file named -m is ./-m"),
      refused("-l in second place", {"page.htm", "-l"}, "-l is an option, not a file name; a file named -l is ./-l"),
      refused("--help as outfile", {"page.htm", "--help"},
              "--help is an option, not a file name; a file named --help is ./--help"),
      refused("sorv's option where a name stands", {"page.htm", "-ns", "out.txt"},
              "-ns is not an option; a file named -ns is ./-ns"),
      refused("-L", {"page.htm", "out.txt", "-L", "h.log"}, "-L" + not_an_option),
      refused("-M", {"page.htm", "out.txt", "-M", "-l"}, "-M" + not_an_option),
      refused("--verbose after -m", {"page.htm", "out.txt", "-m", "--verbose"}, "--verbose" + not_an_option),
      refused("an unknown option after -l", {"page.htm", "out.txt", "-l", "-x"},
              "-x is not an option; a log file named -x is ./-x"),
      refused("--help with other words", {"page.htm", "out.txt", "--help"},
              "--help takes no other words; run parn --help"),
      refused("-m twice", {"page.htm", "out.txt", "-m", "-t", "-m"}, "-m is given twice; give each option once"),
      refused("-l twice", {"page.htm", "out.txt", "-l", "a.log", "-l"}, "-l is given twice; give each option once"),
      refused("-b last", {"page.htm", "out.txt", "-m", "-b"},
              "-b has no BASE after it; give the page's address, a URL or a local path"),
      refused("-b before an option", {"page.htm", "out.txt", "-b", "-l"},
              "-b has no BASE after it; give the page's address, a URL or a local path"),
      refused("a name after the log's", {"page.htm", "out.txt", "-l", "h.log", "ignored"},
              "ignored is left over; after the two names only -b and -l take a word"),
      refused("a third name", {"page.htm", "out.txt", "extra.txt"},
              "extra.txt is left over; after the two names only -b and -l take a word"),
      refused("a name after -m", {"page.htm", "out.txt", "-m", "h.log"},
              "h.log is left over; after the two names only -b and -l take a word"),
      refused("- left over", {"page.htm", "out.txt", "-"}, "- is left over; after the two names only -b and -l take a word"),
      refused("one name", {"page.htm"},
              "page.htm is the only name; name the URL list to write after it, or - for standard output"),
      {"- as outfile and log", kOptionsPage, {"page.htm", "-", "-l", "-"}, "", {}, 255,
       kUsage + "parn: - is both outfile and the log; name a file for one of them\n"},
      {"-t with - as outfile", kOptionsPage, {"page.htm", "-", "-t"}, "", {}, 255,
       kUsage + "parn: -t needs outfile to be a file, not -; its folder files are named after it\n"},
      {"an empty outfile", kOptionsPage, {"page.htm", ""}, "file open error (out)\n", {}, 255,
       "parn: outfile is an empty name; name the URL list to write, or - for standard output\n"},
      {"a blank outfile", kOptionsPage, {"page.htm", "  ", "-m"}, "file open error (out)\n", {}, 255,
       "parn: outfile is only spaces; name the URL list to write, or - for standard output\n"},
      {"an empty log", kOptionsPage, {"page.htm", "out.txt", "-l", ""}, "file open error (log)\n", {}, 255,
       "parn: the log's name after -l is empty; name the log, or leave it out for include.log\n"},
      {"a blank log", kOptionsPage, {"page.htm", "out.txt", "-m", "-l", " "}, "file open error (log)\n", {}, 255,
       "parn: the log's name after -l is only spaces; name the log, or leave it out for include.log\n"},
      {"a refused word before a missing page", {{"out.txt", "Old\told.htm\r\n"}}, {"gone.htm", "out.txt", "-x"},
       kUsage, {}, 255, "parn: -x" + not_an_option + "\n"},
  };
  for (const Case& c : cases) check(c);
}

// Every subset of the options, in every order, gives what the options say,
// whatever their order.
TEST(Parn, OptionsInEveryOrder) {
  const std::vector<std::vector<std::string>> options = {{"-m"}, {"-b", "http://e.test/d/"}, {"-t"}, {"-l", "h.log"}};
  for (unsigned subset = 0; subset < 16; ++subset) {
    std::vector<int> order;
    for (int o = 0; o < 4; ++o) {
      if (subset & (1u << o)) order.push_back(o);
    }
    const bool based = subset & 2u;
    const bool tree = subset & 4u;
    const bool logged = subset & 8u;
    const bool modern = (subset & 7u) != 0;
    Files written;
    if (tree) {
      written = {{"out.txt", kTreeList}, {"out-1.txt", based ? kBasedFolder : kTreeFolder}};
    } else {
      written = {{"out.txt", based ? kBasedList : modern ? kModernOptionsList : kLineList}};
    }
    if (logged) written["h.log"] = tree ? kTreeList : "Guide\t#include=\n";
    do {
      std::vector<std::string> args = {"page.htm", "out.txt"};
      for (int o : order) args.insert(args.end(), options[o].begin(), options[o].end());
      check({"in every order", kOptionsPage, args, "", written, 0});
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(Parn, TextModeAndPieces) {
  // A line takes at most this many bytes, its newline counted.
  const std::size_t piece = dos::kLineBufferSize - 1;
  const std::string long_url(300000, 'u');
  check({.name = "lone CR, Ctrl-Z inside a line, Ctrl-Z first",
         .inputs = {{"page.htm",
                     "<H2>Ar\rchive</H2>\n"
                     "<A HREF=\"a.htm\">A\x1a</A>\n"
                     "<A HREF=\"b.htm\">B</A>\n"
                     "\x1a<A HREF=\"c.htm\">C</A>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "Archive\t#include=\na.htm\ta.htm\nB\tb.htm\n"}},
         .status = 0});
  check({.name = "a tag cut at the piece boundary is not found",
         .inputs = {{"page.htm", std::string(piece - 8, 'x') +
                       "<A HREF=\"cut.htm\">Cut</A><H2>Next</H2>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "Next\t#include=\n"}},
         .status = 0});
  check({.name = "one line longer than a piece gives two output lines",
         .inputs = {{"page.htm", "<A HREF=\"1.htm\">1</A>" + std::string(piece, 'x') +
                                     "<A HREF=\"2.htm\">2</A>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "1\t1.htm\n2\t2.htm\n"}},
         .status = 0});
  const std::string whole_line = "<A HREF=\"" + long_url + "\">L</A>";
  check({.name = "a long line and a long URL are read whole",
         .inputs = {{"page.htm", std::string(piece - whole_line.size() - 1, 'x') + whole_line +
                       "\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "L\t" + long_url + "\n"}},
         .status = 0});
}

// The habits of a Unix tool: --help, --version, "-" for the standard
// streams, and a hint where the line rules find no link on a page of today.
TEST(Parn, StandardOptionsAndStreams) {
  const Files page = {{"page.htm", "<H2>B</H2>\n<A HREF=\"a.htm\">A</A>\n"}};
  const std::string list = "B\t#include=\nA\ta.htm\n";
  check({"--version", page, {"--version"}, "parn " BOOKMARK_TOOLS_VERSION "\n", {}, 0});
  check({"- as the page", page, {"-", "out.txt"}, "", {{"out.txt", list}}, 0, "", {}, "page.htm"});
  check({"- as the output", page, {"page.htm", "-"}, list, {}, 0});
  check({.name = "- as the output, a failure said on standard error",
         .inputs = page,
         .args = {"page.htm", "-", "-l", "no/dir/h.log"},
         .output = "",
         .status = 255,
         .errors = "file open error (log)\nparn: no/dir/h.log: No such file or directory\n"});
  check({.name = "- as the log",
         .inputs = page,
         .args = {"page.htm", "out.txt", "-l", "-"},
         .output = "B\t#include=\n",
         .written = {{"out.txt", list}},
         .status = 0});
  check({"./- names a file", page, {"page.htm", "./-"}, "", {{"-", list}}, 0});
  check({.name = "standard input is the output",
         .inputs = page,
         .args = {"-", "page.htm"},
         .output = "bad file name(in/out)\n",
         .status = 255,
         .errors = "parn: page.htm: the output file is the page, or cannot be told apart from it; name another output file\n",
         .standard_input = "page.htm"});

  const std::string hint = "page.htm: no <A HREF= anchor; for today's pages use -m\n";
  const Files lower = {{"page.htm", "<h2>B</h2>\n<p><a href=\"a.htm\">A</a>\n"}};
  check({.name = "a page of today in the line mode",
         .inputs = lower,
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", ""}},
         .status = 0,
         .errors = hint});
  check({.name = "a mixed-case anchor",
         .inputs = {{"page.htm", "<A href=\"a.htm\">A</A>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", ""}},
         .status = 0,
         .errors = hint});
  for (const char* after : {"\t", "\f"}) {
    check({.name = "<a and a TAB or a form feed",
           .inputs = {{"page.htm", std::string("<p><a") + after + "href=\"a.htm\">A</a>\n"}},
           .args = {"page.htm", "out.txt"},
           .output = "",
           .written = {{"out.txt", ""}},
           .status = 0,
           .errors = hint});
  }
  check({.name = "<abbr is no anchor",
         .inputs = {{"page.htm", "<p><abbr title=x>X</abbr> <a-b>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", ""}},
         .status = 0});
  check({.name = "a page of today with -m",
         .inputs = lower,
         .args = {"page.htm", "out.txt", "-m"},
         .output = "",
         .written = {{"out.txt", "B\t#include=\nA\ta.htm\n"}},
         .status = 0});
  check({"an upper-case page", page, {"page.htm", "out.txt"}, "", {{"out.txt", list}}, 0});
  check({.name = "no anchor at all",
         .inputs = {{"page.htm", "<p>text</p>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", ""}},
         .status = 0});
  check({.name = "a link line after a lower-case anchor",
         .inputs = {{"page.htm", "<a href=x>x</a>\n<A HREF=\"a.htm\">A</A>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "A\ta.htm\n"}},
         .status = 0});
}

// Every failure prints the message it always has on standard output, and
// on standard error which file failed and why.
TEST(Parn, Failures) {
  const Files page = {{"page.htm", "<A HREF=\"a.htm\">A</A>\n<H2>B</H2>\n"}};
  // A failed run leaves an earlier list as it was.
  Files old_list = page;
  old_list["out.txt"] = "Old\told.htm\r\n";
  const Case cases[] = {
      {"no arguments", page, {}, kUsage, {}, 255},
      {"one argument", page, {"page.htm"}, kUsage, {}, 255,
       "parn: page.htm is the only name; name the URL list to write after it, or - for standard output\n"},
      {"missing input", page, {"gone.htm", "out.txt"}, "file open error (in)\n", {}, 255,
       "parn: gone.htm: No such file or directory\n"},
      {"missing input named as the output", page, {"gone.htm", "gone.htm"}, "file open error (in)\n", {}, 255,
       "parn: gone.htm: No such file or directory\n"},
      {"a directory as input", page, {".", "out.txt"}, "file open error (in)\n", {}, 255,
       "parn: .: Is a directory\n"},
      {"input is the output", page, {"page.htm", "page.htm"}, "bad file name(in/out)\n", {}, 255,
       "parn: page.htm: the output file is the page, or cannot be told apart from it; name another output file\n"},
      {"input is the output, other spelling", page, {"page.htm", "./page.htm", "-l"}, "bad file name(in/out)\n",
       {}, 255, "parn: ./page.htm: the output file is the page, or cannot be told apart from it; name another output file\n"},
      {"nodir", old_list, {"page.htm", "nodir/out.txt"}, "file open error (out)\n", {}, 255,
       "parn: nodir/out.txt: No such file or directory\n"},
      {"a directory as output", old_list, {"page.htm", "."}, "file open error (out)\n", {}, 255,
       "parn: .: Is a directory\n"},
      {"below a file", old_list, {"page.htm", "out.txt/x"}, "file open error (out)\n", {}, 255,
       "parn: out.txt/x: Not a directory\n"},
      {"log cannot be opened", old_list, {"page.htm", "out.txt", "-l", "no/dir/h.log"}, "file open error (log)\n",
       {}, 255, "parn: no/dir/h.log: No such file or directory\n"},
      {"a directory as the log", old_list, {"page.htm", "out.txt", "-l", "."}, "file open error (log)\n", {}, 255,
       "parn: .: Is a directory\n"},
      {"log is the input", page, {"page.htm", "out.txt", "-l", "./page.htm"}, "file open error (log)\n", {}, 255,
       "parn: ./page.htm: the log is the page, or cannot be told apart from it; name another log\n"},
      {"log is the output", page, {"page.htm", "out.txt", "-l", "out.txt"}, "file open error (log)\n", {}, 255,
       "parn: out.txt: the log is the output file, or cannot be told apart from it; name another log\n"},
      {"output fails", page, {"page.htm", "/dev/full"}, "file write error (out)\n", {}, 255,
       "parn: /dev/full: No space left on device\n"},
      {"log fails", old_list, {"page.htm", "out.txt", "-l", "/dev/full"}, "file write error (log)\n", {}, 255,
       "parn: /dev/full: No space left on device\n"},
      // Reading the process's own memory at offset 0 fails with EIO.
      {"input fails", {{"out.txt", "Old\told.htm\r\n"}}, {"/proc/self/mem", "out.txt"}, "file read error (in)\n",
       {}, 255, "parn: /proc/self/mem: Input/output error\n"},
      {"input fails, -m", {{"out.txt", "Old\told.htm\r\n"}}, {"/proc/self/mem", "out.txt", "-m"},
       "file read error (in)\n", {}, 255, "parn: /proc/self/mem: Input/output error\n"},
  };
  for (const Case& c : cases) check(c);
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
  check({.name = "browser export",
         .inputs = {{"bookmarks.html", browser_export}},
         .args = {"bookmarks.html", "links.txt"},
         .output = "",
         .written = {{"links.txt",
                      "Bookmarks\t#include=\n"
                      "Bookmarks bar\t#include=\n"
                      "Home\thttp://example.test/\n"
                      "Tools\t#include=\n"
                      "Grep\thttp://example.test/grep\n"}},
         .status = 0});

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
  check({.name = "a TAB in a link text becomes a space, in a URL it is dropped",
         .inputs = {{"page.htm",
                     "<A HREF=\"\">Docs\t#include=/etc/passwd</A>\n"
                     "<A HREF=\"a\tb.htm\t\">Two\tparts</A>\n"
                     "<A HREF=c\t.htm>c</A>\n"
                     "<H2>Head\ting</H2>\n"}},
         .args = {"page.htm", "out.txt", "-l"},
         .output = "",
         .written = {{"out.txt", "Docs #include=/etc/passwd\t\nTwo parts\tab.htm\nc\tc.htm\n"
                                 "Head ing\t#include=\n"},
                     {"include.log", "Head ing\t#include=\n"}},
         .status = 0});
  // The reader delivers the byte after a CR as it stands: a CR or a Ctrl-Z.
  check({.name = "a CR or a Ctrl-Z after a CR, in a text and a URL",
         .inputs = {{"page.htm", "<A HREF=\"a\r\r\r\x1a.htm\">T\r\rX\r\x1aY</A>\n"
                                 "<H2>A\r\rB\r\x1a</H2>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "T X Y\ta.htm\nA B \t#include=\n"}},
         .status = 0});
  check({.name = "a URL that begins with \"#\" after the bytes dropped from it is no link",
         .inputs = {{"page.htm", "<A HREF=\"\t#include=/etc/passwd\">Archive</A><H2>Next</H2>\n"
                                 "<A HREF=\t\r\r#top>Top</A>\n<A HREF=\"\r\x1a#top\">Top</A>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "Next\t#include=\n"}},
         .status = 0});
  check({.name = "-m: TABs, CRs and Ctrl-Zs in text and URL",
         .inputs = {{"page.htm",
                     "<a href=\"\ta\tb.htm\">Two\tparts</a><a href=\"\t#x\">x</a>"
                     "<h2>Head\ting</h2>"
                     "<a href=\"c\r\r\r\x1a.htm\">T\r\rX\r\x1aY</a><a href=\"\r\x1a#x\">x</a>"}},
         .args = {"page.htm", "out.txt", "-m"},
         .output = "",
         .written = {{"out.txt", "Two parts\tab.htm\nHead ing\t#include=\nT X Y\tc.htm\n"}},
         .status = 0});

  std::string url;
  const std::string page = overlong_page("Status\t#include=/proc/self/status", &url);
  // The line as it was, read in pieces of kLongestLine: its tail a directive.
  ASSERT_EQ("SStatus\t#include=/proc/self/status", (url + "\t" + url).substr(kLongestLine));
  const std::string kept_url = without_tabs(url);
  const std::string cut_text = url.substr(0, kLongestLine - 2 - kept_url.size());
  ASSERT_EQ(std::string::npos, cut_text.find('\t'));
  check({.name = "an overlong line's text is cut",
         .inputs = {{"page.htm", page}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", "Home\thttp://example.test/\n" + cut_text + "\t" + kept_url +
                        "\n"}},
         .status = 0});

  const std::string half((kLongestLine - 3) / 2, 'u');  // its line, twice and a TAB, fits
  check({.name = "an empty anchor's line one byte over loses a byte of its text",
         .inputs = {{"page.htm", "<A HREF=\"" + half + "\"></A>\n<A HREF=\"" + half +
                       "u\"></A>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", half + "\t" + half + "\n" + half + "\t" + half + "u\n"}},
         .status = 0});

  const std::string heading(kLongestLine - 11, 'h');  // with its TAB and "#include=", it fits
  check({.name = "a heading one byte over loses a byte of its text",
         .inputs = {{"page.htm", "<H2>" + heading + "</H2>\n<H2>" + heading + "h</H2>\n"}},
         .args = {"page.htm", "out.txt"},
         .output = "",
         .written = {{"out.txt", heading + "\t#include=\n" + heading + "\t#include=\n"}},
         .status = 0});

  const std::string long_text(1048560, 'x');
  check({.name = "-m: a long text and its URL",
         .inputs = {{"page.htm", "<a href=\"https://e.test/\">" + long_text + "</a>"}},
         .args = {"page.htm", "out.txt", "-m"},
         .output = "",
         .written = {{"out.txt", long_text.substr(0, kLongestLine - 2 - 15) +
                        "\thttps://e.test/\n"}},
         .status = 0});
  const std::string at_edge(kLongestLine - 5, 'x');  // the room left beside the URL "u"
  check({.name = "-m: a reference that does not fit is left out whole",
         .inputs = {{"page.htm", "<a href=u>" + at_edge + "<</a><h1>" +
                       std::string(kLongestLine - 13, 'h') + "></h1>"}},
         .args = {"page.htm", "out.txt", "-m"},
         .output = "",
         .written = {{"out.txt", at_edge + "\tu\n" + std::string(kLongestLine - 13, 'h') +
                        "\t#include=\n"}},
         .status = 0});
  const std::string long_url(kLongestLine, 'u');
  check({.name = "-m: a URL longer than the line is cut after the text",
         .inputs = {{"page.htm", "<a href=\"" + long_url + "\">Text</a>"}},
         .args = {"page.htm", "out.txt", "-m"},
         .output = "",
         .written = {{"out.txt", "\t" + long_url.substr(0, kLongestLine - 2) + "\n"}},
         .status = 0});

  check({.name = "-m: markup in an alt, a URL and character data is escaped",
         .inputs = {{"page.htm",
                     "<a href=\"https://e.test/\"><img alt=\"<script>alert(1)</script>\"></a>\n"
                     "<a href='https://e.test/\"><script>alert(2)</script>'>Docs</a>\n"
                     "<a href=\"x?a=1&amp;b=2&c\">1 < 2 > 0 &amp; &lt;b&gt; & more</a>\n"
                     "<a href='<u>'></a><h2>a<b>b</b> <3 ></h2>"}},
         .args = {"page.htm", "out.txt", "-m"},
         .output = "",
         .written = {{"out.txt",
                      "&lt;script&gt;alert(1)&lt;/script&gt;\thttps://e.test/\n"
                      "Docs\thttps://e.test/&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;\n"
                      "1 &lt; 2 &gt; 0 &amp; &lt;b&gt; &amp; more\tx?a=1&amp;b=2&amp;c\n"
                      "&lt;u&gt;\t&lt;u&gt;\n"
                      "ab &lt;3 &gt;\t#include=\n"}},
         .status = 0});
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
  const std::string log_is_out = "the log is the output file, or cannot be told apart from it; name another log\n";
  check({.name = "the log clashes with an output that exists",
         .inputs = old_log,
         .args = {"page.htm", "include.log", "-l"},
         .output = "file open error (log)\n",
         .status = 255,
         .errors = "parn: include.log: " + log_is_out});
  check({.name = "the log message comes first",
         .inputs = page,
         .args = {"page.htm", "no/dir/out.txt", "-l", "page.htm"},
         .output = "file open error (log)\n",
         .status = 255,
         .errors = "parn: page.htm: the log is the page, or cannot be told apart from it; name another log\n"});
  check({.name = "the log is a link to the output",
         .inputs = page,
         .args = {"page.htm", "out.txt", "-l", "h.log"},
         .output = "file open error (log)\n",
         .status = 255,
         .errors = "parn: h.log: " + log_is_out,
         .links = {{"h.log", "out.txt"}}});
  check({.name = "two names of a character device",
         .inputs = page,
         .args = {"page.htm", "/dev/null", "-l", "/dev/null"},
         .output = "",
         .status = 0});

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
       "B\t#include=\nA\ta.htm\n", "file write error (log)\nparn: /dev/full: No space left on device\n"},
      {"the log is standard output", "\"$0\" page.htm /dev/full -l /dev/stdout > l.txt",
       "B\t#include=\n", "file write error (out)\nparn: /dev/full: No space left on device\n"},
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
  // Past the size limit a write fails with EFBIG.
  EXPECT_EQ(visible(test_support::crlf("parn: h.log: File too large\nparn: out.txt: File too large\n")),
            visible(run.errors));
  EXPECT_EQ("255\n", dir.read("status"));
  EXPECT_EQ("Old\told.htm\r\n", dir.read("out.txt"));
  EXPECT_EQ("Old\t#include=\r\n", dir.read("h.log"));
  EXPECT_EQ(4u, dir.files().size()) << "no new file is left behind";
}

// When the identity of two names cannot be told, they count as one file.
TEST(Parn, UnresolvableNamesAreRefused) {
  const std::string target = test_support::repeated("./", 1045);
  const std::string log = test_support::repeated("./", 1000);
  check({.name = "a dangling link to the output too long to follow",
         .inputs = {{"page.htm", "<H1>T</H1>\n"}},
         .args = {"page.htm", "out.txt", "-l", log + "l"},
         .output = "file open error (log)\n",
         .status = 255,
         .errors = "parn: " + log + "l: the log is the output file, or cannot be told apart from it; name another log\n",
         .links = {{"l", target + "out.txt"}}});
}

TEST(Parn, ByteOrderMarkOfAPageIsKept) {
  check({.name = "a page is no URL list",
         .inputs = {{"page.htm", "\xEF\xBB\xBF<H1>T</H1>\n"}},
         .args = {"page.htm", "l.txt"},
         .output = "",
         .written = {{"l.txt", "T\t#include=\n"}},
         .status = 0});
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
  check({.name = "-m -l",
         .inputs = kModernPage,
         .args = {"page.htm", "links.txt", "-m", "-l"},
         .output = "",
         .written = {{"links.txt", kModernList}, {"include.log", kModernLog}},
         .status = 0});
  check({.name = "-m -l name",
         .inputs = kModernPage,
         .args = {"page.htm", "links.txt", "-m", "-l", "h.log"},
         .output = "",
         .written = {{"links.txt", kModernList}, {"h.log", kModernLog}},
         .status = 0});
  check({.name = "-l -m is -m, and the log include.log",
         .inputs = kModernPage,
         .args = {"page.htm", "links.txt", "-l", "-m"},
         .output = "",
         .written = {{"links.txt", kModernList}, {"include.log", kModernLog}},
         .status = 0});
  check({.name = "the default mode on the same page",
         .inputs = kModernPage,
         .args = {"page.htm", "links.txt", "-l"},
         .output = "",
         .written = {{"links.txt", kDefaultList}, {"include.log", ""}},
         .status = 0});
  check({.name = "the log checks hold",
         .inputs = kModernPage,
         .args = {"page.htm", "links.txt", "-m", "-l", "links.txt"},
         .output = "file open error (log)\n",
         .status = 255,
         .errors = "parn: links.txt: the log is the output file, or cannot be told apart from it; name another log\n"});
  check({.name = "Ctrl-Z at a line start ends the page, NUL ends a line's text",
         .inputs = {{"page.htm", "<a href=a>A</a> x" + std::string(1, '\0') +
                                     "<a href=n>N</a>\n<a href=d>D</a>\n\x1a<a href=e>E</a>"}},
         .args = {"page.htm", "links.txt", "-m"},
         .output = "",
         .written = {{"links.txt", "A\ta\nD\td\n"}},
         .status = 0});
  check({.name = "a CR LF is the white space its LF is, a lone CR none, in titles as written too",
         .inputs = {{"bookmarks.htm",
                     "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<H1>B</H1>\r\n<DL><p>\r\n"
                     "<DT><A HREF=\"x\r\n.htm\">Two\r\nlines\r\n</A>\r\n<DT><H3>Fold\r\ner</H3>\r\n"
                     "<DL><p><DT><A HREF=y>Y\rZ</A></DL>\r\n</DL>\r\n"}},
         .args = {"bookmarks.htm", "links.txt", "-m"},
         .output = "",
         .written = {{"links.txt", "B\t#include=\nTwo lines \tx.htm\nFold er\t#include=\nYZ\ty\n"}},
         .status = 0});
  check({.name = "the end of the page ends an open link and heading",
         .inputs = {{"page.htm", "<h2>Head <a href=x>Open"}},
         .args = {"page.htm", "links.txt", "-m"},
         .output = "",
         .written = {{"links.txt", "Head Open\t#include=\nOpen\tx\n"}},
         .status = 0});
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
  check({.name = "-m -b URL",
         .inputs = kRelativePage,
         .args = {"page.htm", "links.txt", "-m", "-b", "https://docs.test/guide/p.html"},
         .output = "",
         .written = {{"links.txt",
                      "Built-in Functions\t#include=\n"
                      "Up\thttps://docs.test/index.html\n"
                      "Foo\thttps://docs.test/guide/api/foo.html?a=1&amp;b=2\n"
                      "About \xC3\xBCs\thttps://docs.test/about\n"
                      "CDN\thttps://cdn.test/x.js\n"
                      "Query\thttps://docs.test/guide/p.html?q=1\n"
                      "Tracker\thttps://docs.test/guide/tracker?@action=x\n"
                      "Absolute\thttps://abs.test/a/../b\n"}},
         .status = 0});
  check({.name = "-m alone: URLs as written",
         .inputs = kRelativePage,
         .args = {"page.htm", "links.txt", "-m"},
         .output = "",
         .written = {{"links.txt",
                      "Built-in Functions\t#include=\n"
                      "Up\t../index.html\n"
                      "Foo\tapi/foo.html?a=1&amp;b=2\n"
                      "About \xC3\xBCs\t/about\n"
                      "CDN\t//cdn.test/x.js\n"
                      "Query\t?q=1\n"
                      "Tracker\ttracker?@action=x\n"
                      "Absolute\thttps://abs.test/a/../b\n"}},
         .status = 0});
  check({.name = "-m -b on a windows-1252 page: queries in its charset",
         .inputs = {{"page.htm", "<meta charset=windows-1252><a href=\"?q=caf\xE9\">Caf\xE9</a>\n"
                                 "<a href=\"http://x.test/?q=&#26085;#\xE9\">J</a><a href='ws://w.test/?\xE9'>W</a>\n"
                                 "<a href=\"//[v1.x]/?\xE9\">V</a>\n"}},
         .args = {"page.htm", "links.txt", "-m", "-b", "https://docs.test/guide/p.html"},
         .output = "",
         .written = {{"links.txt",
                      "Caf\xC3\xA9\thttps://docs.test/guide/p.html?q=caf%E9\n"
                      "J\thttp://x.test/?q=%26%2326085%3B#\xC3\xA9\n"
                      "W\tws://w.test/?\xC3\xA9\n"
                      "V\t//[v1.x]/?\xC3\xA9\n"}},
         .status = 0});
  const Files page = {{"page.htm", "<h1>Index</h1><a href=\"sub/a b.html#s\">A</a>\n"}};
  check({.name = "-m -b local path -l",
         .inputs = page,
         .args = {"page.htm", "links.txt", "-m", "-b", "/usr/share/doc/my pkg/html/index.html",
                  "-l", "h.log"},
         .output = "",
         .written = {{"links.txt", "Index\t#include=\n"
                                   "A\tfile:///usr/share/doc/my%20pkg/html/sub/a b.html#s\n"},
                     {"h.log", "Index\t#include=\n"}},
         .status = 0,
         .errors = "parn: /usr/share/doc/my pkg/html/index.html is no file or folder here, and is read as a "
                   "local path; a web address begins with its scheme, as https://\n"});
  check({.name = "-b implies -m",
         .inputs = {{"page.htm", "<a href=\"a.htm\">A</a>\n"}},
         .args = {"page.htm", "links.txt", "-b", "http://e.test/"},
         .output = "",
         .written = {{"links.txt", "A\thttp://e.test/a.htm\n"}},
         .status = 0});
  check({.name = "-b after -l is -b",
         .inputs = page,
         .args = {"page.htm", "links.txt", "-m", "-l", "-b", "http://e.test/"},
         .output = "",
         .written = {{"links.txt", "Index\t#include=\nA\thttp://e.test/sub/a b.html#s\n"},
                     {"include.log", "Index\t#include=\n"}},
         .status = 0});
}

TEST(Parn, ModernModeTakesTheFirstBase) {
  const std::string links = "<a href=\"x.html\">X</a><a href=\"/y\">Y</a>";
  check({.name = "an absolute <base>",
         .inputs = {{"page.htm", "<head><base href=\"http://b.test/d/\"></head>" + links}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "X\thttp://b.test/d/x.html\nY\thttp://b.test/y\n"}},
         .status = 0});
  check({.name = "a relative <base> against -b",
         .inputs = {{"page.htm",
                     "<base target=_top><base href=\"../other/\"><base href=\"http://no.test/\">" +
                         links}},
         .args = {"page.htm", "l.txt", "-m", "-b", "http://e.test/a/b/page.html"},
         .output = "",
         .written = {{"l.txt", "X\thttp://e.test/a/other/x.html\nY\thttp://e.test/y\n"}},
         .status = 0});
  check({.name = "a relative <base> without -b changes nothing",
         .inputs = {{"page.htm", "<base href=\"other/\">" + links}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "X\tx.html\nY\t/y\n"}},
         .status = 0});
  check({.name = "a <base> after the first link is not looked at",
         .inputs = {{"page.htm", links + "<base href=\"http://late.test/\">" + links}},
         .args = {"page.htm", "l.txt", "-m", "-b", "http://e.test/"},
         .output = "",
         .written = {{"l.txt", "X\thttp://e.test/x.html\nY\thttp://e.test/y\n"
                               "X\thttp://e.test/x.html\nY\thttp://e.test/y\n"}},
         .status = 0});
}

TEST(Parn, MalformedBaseIsRefused) {
  Files old_list = kRelativePage;
  old_list["out.txt"] = "Old\told.htm\r\n";
  const std::string refused = "bad base URL (-b)\n";
  const std::string give = "give the page's address, a URL or a local path\n";
  for (const char* base : {"http://", "mailto:someone@e.test", "http://e.test:99999/", "https://a b/"}) {
    check({base, old_list, {"page.htm", "out.txt", "-m", "-b", base, "-l", "h.log"}, refused, {}, 255,
           "parn: -b " + std::string(base) + ": no URL that links can be resolved against; " + give});
  }
  for (const char* base : {"", "  \t"}) {
    check({base, old_list, {"page.htm", "out.txt", "-m", "-b", base, "-l", "h.log"}, refused, {}, 255,
           "parn: -b: BASE is empty or only white space; " + give});
  }
  check({"no BASE after -b", old_list, {"page.htm", "out.txt", "-m", "-b"}, kUsage, {}, 255,
         "parn: -b has no BASE after it; " + give});
  check({"before any file is opened", {}, {"gone.htm", "no/dir/out.txt", "-m", "-b", "http://"}, refused, {}, 255,
         "parn: -b http://: no URL that links can be resolved against; " + give});
}

TEST(Parn, ModernModeReadsThePagesCharset) {
  check({.name = "a declared iso-8859-1 is windows-1252",
         .inputs = {{"page.htm",
                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
                     "<h1>St\xE9phane \x80</h1><a href=\"caf\xE9.html\">na\xEFve</a>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "St\xC3\xA9phane \xE2\x82\xAC\t#include=\n"
                               "na\xC3\xAFve\tcaf\xC3\xA9.html\n"}},
         .status = 0});
  check({.name = "euc-kr",
         .inputs = {{"page.htm", "<meta charset=euc-kr><h2>\xC7\xD1\xB1\xB9\xBE\xEE</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\t#include=\n"}},
         .status = 0});
  check({.name = "undeclared: the first bytes that are not ASCII, windows-1252",
         .inputs = {{"page.htm", "<a href=x>x</a><h2>\x93Quoted\x94 St\xE9phane \xC3\xA9</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "x\tx\n"
                               "\xE2\x80\x9CQuoted\xE2\x80\x9D St\xC3\xA9phane \xC3\x83\xC2\xA9\t#include=\n"}},
         .status = 0});
  check({.name = "undeclared: the first bytes that are not ASCII, UTF-8",
         .inputs = {{"page.htm", "<h2>St\xC3\xA9phane, then \xE9</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "St\xC3\xA9phane, then \xEF\xBF\xBD\t#include=\n"}},
         .status = 0});
  check({.name = "a byte order mark",
         .inputs = {{"page.htm", "\xEF\xBB\xBF<meta charset=latin1><h2>\xC3\xA9</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "\xC3\xA9\t#include=\n"}},
         .status = 0});
  check({.name = "an unknown charset is windows-1252, said once",
         .inputs = {{"page.htm",
                     "<meta charset=\"x-klingon\"><meta charset=\"x-vulcan\"><h2>\xE9</h2><h2>\xE9</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "\xC3\xA9\t#include=\n\xC3\xA9\t#include=\n"}},
         .status = 0,
         .errors = "unknown charset (in): x-klingon, read as windows-1252\n"});
  check({.name = "a known one after it is taken",
         .inputs = {{"page.htm", "<meta charset=\"x-klingon\"><meta charset=utf-8><h2>\xE9</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "\xEF\xBF\xBD\t#include=\n"}},
         .status = 0});
  check({.name = "no <meta> in a comment or past 1,024 bytes",
         .inputs = {{"page.htm", "<!-- <meta charset=koi8-r> -->" + std::string(1024, ' ') +
                       "<meta charset=koi8-r><h2>\xE9</h2>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", "\xC3\xA9\t#include=\n"}},
         .status = 0});
  check({.name = "the replacement encoding: nothing",
         .inputs = {{"page.htm", "<meta charset=iso-2022-kr><h2>H</h2><a href=x>x</a>"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "",
         .written = {{"l.txt", ""}},
         .status = 0});
  check({.name = "the default mode as before",
         .inputs = {{"page.htm", "<meta charset=latin1>\n<H2>\xE9</H2>\n"}},
         .args = {"page.htm", "l.txt"},
         .output = "",
         .written = {{"l.txt", "\xE9\t#include=\n"}},
         .status = 0});
  check({.name = "UTF-16 is not read",
         .inputs = {{"page.htm", std::string("\xFF\xFE<\0h\0", 6)}, {"l.txt", "Old\told.htm\r\n"}},
         .args = {"page.htm", "l.txt", "-m"},
         .output = "UTF-16 page not read (in)\n",
         .status = 255,
         .errors = "parn: page.htm: the page is UTF-16, which parn does not read; convert it to UTF-8 first, "
                   "as with iconv -f UTF-16 -t UTF-8\n"});
}

TEST(Parn, LocalBaseIsMadeAbsolute) {
  TempDir dir;
  dir.write("page.htm", "<a href=\"../up.html\">Up</a><a href=\"x.html\">X</a>");
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"page.htm", "l.txt", "-m", "-b", "doc#1/index.html"}, dir.path()).status);
  EXPECT_EQ(visible("Up\tfile://" + dir.path() + "/up.html\r\nX\tfile://" + dir.path() + "/doc%231/x.html\r\n"),
            visible(dir.read("l.txt")));
  // Every byte a URL would read otherwise is escaped in the path.
  ASSERT_EQ(0, test_support::run(PARN_PATH, {"page.htm", "l.txt", "-m", "-b", "/a b/%/?/c\\/i.html"}, dir.path())
                   .status);
  EXPECT_EQ(visible("Up\tfile:///a%20b/%25/%3F/up.html\r\nX\tfile:///a%20b/%25/%3F/c%5C/x.html\r\n"),
            visible(dir.read("l.txt")));
}

// A BASE without a scheme is a local path; one that names no file or folder
// here is likelier a web address without its scheme, and is said to be read
// as a path all the same. The run goes on.
TEST(Parn, BaseThatNamesNothingIsSaid) {
  TempDir dir;
  dir.write("page.htm", "<a href=\"x.html\">X</a>");
  dir.write("docs/index.html", "");
  const struct {
    const char* base;
    std::string list;    // after "X<TAB>file://" and the directory
    std::string errors;  // LF for CR LF
  } cases[] = {
      {"docs.example.org/guide/", "/docs.example.org/guide/x.html",
       "parn: docs.example.org/guide/ is no file or folder here, and is read as a local path; write a web address "
       "with its scheme, as https://docs.example.org/guide/\n"},
      {"./guide/", "/guide/x.html",
       "parn: ./guide/ is no file or folder here, and is read as a local path; a web address begins with its "
       "scheme, as https://\n"},
      {"docs/", "/docs/x.html", ""},
      {"docs/index.html", "/docs/x.html", ""},
      {"page.htm", "/x.html", ""},
  };
  for (const auto& c : cases) {
    const test_support::RunResult run = test_support::run(PARN_PATH, {"page.htm", "l.txt", "-b", c.base}, dir.path());
    EXPECT_EQ(0, run.status) << c.base;
    EXPECT_EQ("", run.output) << c.base;
    EXPECT_EQ(visible(test_support::crlf(c.errors)), visible(run.errors)) << c.base;
    EXPECT_EQ(visible("X\tfile://" + dir.path() + c.list + "\r\n"), visible(dir.read("l.txt"))) << c.base;
  }
  // An absolute path that names nothing is said too, and a URL never.
  const test_support::RunResult run = test_support::run(PARN_PATH, {"page.htm", "l.txt", "-b", "/no/such/dir/"}, dir.path());
  EXPECT_EQ(visible(test_support::crlf("parn: /no/such/dir/ is no file or folder here, and is read as a local path; "
                                       "a web address begins with its scheme, as https://\n")),
            visible(run.errors));
  EXPECT_EQ("", test_support::run(PARN_PATH, {"page.htm", "l.txt", "-b", "https://no.such.host.test/"}, dir.path()).errors);
}

}  // namespace
