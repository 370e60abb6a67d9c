// End-to-end tests: the built sorv runs in a temporary directory, and its
// standard output, every file in the directory afterwards and its exit
// status are compared byte for byte.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support/test_support.h"
#include "text_stream/text_stream.h"

namespace {

using test_support::Case;
using test_support::crlf;
using test_support::Files;
using test_support::numbered_lines;
using test_support::repeated;
using test_support::TempDir;
using test_support::visible;

const std::string kBanner = "sorv (bookmark maker)\t0.01test release\tbookmark tools\n";
const std::string kUsage =
    "usage:\tsorv [URLlist] [outfile] [-ns [username]])\n\tsorv --help | --version\n";
// What --help shows, all of it.
const std::string kHelp =
    "sorv turns a URL list, and the lists its include lines name, into a\n"
    "bookmark document: a plain HTML page, or a Netscape bookmark file that\n"
    "browsers import.\n"
    "\n"
    "usage:\tsorv URLlist outfile [-ns [username]]\n"
    "\tsorv --help | --version\n"
    "\n"
    "  URLlist     the list to read (a title, a TAB and a URL a line, as parn\n"
    "              writes it); - is standard input\n"
    "  outfile     the document to write; - is standard output\n"
    "  -ns         write a Netscape bookmark file instead of a plain page\n"
    "  username    after -ns: the name in its title (when none, the list's\n"
    "              #title line names it, else somebody)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "A line \"Folder<TAB>#include=more.txt\" makes the list more.txt a folder; a\n"
    "relative name the current directory does not hold is opened from the\n"
    "folder of the list that names it. A plain page is framed by the files\n"
    "sorv_hdr.htm and sorv_ftr.htm of the current directory, when they exist.\n"
    "A file named like an option is written ./-ns.\n"
    "\n"
    "Example: a page's links as a bookmark file for Firefox or Chromium:\n"
    "  parn page.htm links.txt\n"
    "  sorv links.txt bookmarks.htm -ns \"Ann Smith\"\n"
    "\n"
    "The manual: man sorv (bookmark_maker/sorv.1 in the sources).\n";
const std::string kNetscapeMessage = "Netscape's bookmark mode enabled.\n";

std::string netscape_frame(const std::string& user) {
  return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n\n"
         "<!-- This is an automatically generated file.\n\n"
         "It will be read and overwritten.\n\n"
         "Do Not Edit! -->\n\n"
         "<TITLE>" + user + "'s Bookmarks</TITLE>\n\n"
         "<H1>" + user + "'s Bookmarks</H1>\n\n\n";
}

void check(const Case& c) { test_support::check(SORV_PATH, c); }

// What sorv says on standard error at the end of a run that left `count`
// refused lines out.
std::string left_out(int count) {
  return "sorv: " + std::to_string(count) + (count == 1 ? " line was" : " lines were") +
         " left out of the document\n";
}

const Files kFolderExample = {
    {"links.txt", "Tools\ttools.htm\nArchive\t#include=more.txt\nto sort later\t#comment\n"},
    {"more.txt", "Old news\tnews/old.htm\n"},
};
const std::string kFolderBlock =
    "<DL><P>\n"
    " <DT><A HREF=\"tools.htm\">Tools</A>\n"
    "<DT><H3>Archive</H3>\n"
    "<DL><P>\n"
    " <DT><A HREF=\"news/old.htm\">Old news</A>\n"
    "</DL><P>\n"
    "</DL><P>\n";
const std::string kFolderProgress =
    "(1) links.txt: processing...\n"
    "(2) more.txt: processing...\n"
    "(2) more.txt: done!\n"
    "(1) links.txt: done!\n";

TEST(Sorv, FolderExample) {
  check({.name = "plain",
         .inputs = kFolderExample,
         .args = {"links.txt", "book.htm"},
         .output = kBanner + kFolderProgress,
         .written = {{"book.htm", kFolderBlock}},
         .status = 0});
  check({.name = "netscape",
         .inputs = kFolderExample,
         .args = {"links.txt", "book.htm", "-ns"},
         .output = kBanner + kNetscapeMessage + kFolderProgress,
         .written = {{"book.htm", netscape_frame("somebody") + kFolderBlock}},
         .status = 0});
}

const Files kDirectiveExample = {
    {"links.txt",
     "Tools\ttools.htm\n"
     "Archive\t#include=more.txt\n"
     "to sort later\t#comment\n"
     "no tab here\n"
     "Old\t#include=gone.txt\n"
     "<HR>\t#html\n"},
    {"more.txt", "Old news\tnews/old.htm\n"},
};
// What sorv says on standard error when a run ends with its document not
// put in place.
std::string not_written(const std::string& name) {
  return "sorv: " + name + ": not written, and an earlier file of that name is kept\n";
}

const std::string kDirectiveBlockStart =
    "<DL><P>\n"
    " <DT><A HREF=\"tools.htm\">Tools</A>\n"
    "<DT><H3>Archive</H3>\n"
    "<DL><P>\n"
    " <DT><A HREF=\"news/old.htm\">Old news</A>\n"
    "</DL><P>\n";
const std::string kDirectiveProgress =
    "(1) links.txt: processing...\n"
    "(2) more.txt: processing...\n"
    "(2) more.txt: done!\n"
    "line #4: bad format\n"
    "gone.txt: file open error\n"
    "line #5: error\n";
const std::string kDirectiveWhy =
    "sorv: links.txt:4: no TAB between the title and the URL\n"
    "sorv: links.txt:5: gone.txt: No such file or directory\n";

TEST(Sorv, DirectiveExample) {
  check({.name = "plain",
         .inputs = kDirectiveExample,
         .args = {"links.txt", "book.htm"},
         .output = kBanner + kDirectiveProgress + "(1) links.txt: done!\n",
         .written = {{"book.htm", kDirectiveBlockStart + "<HR>\n</DL><P>\n"}},
         .status = 0,
         .errors = kDirectiveWhy + left_out(2)});
  check({.name = "netscape refuses #html",
         .inputs = kDirectiveExample,
         .args = {"links.txt", "book.htm", "-ns", "Ann Smith"},
         .output = kBanner + kNetscapeMessage + kDirectiveProgress +
                       "line #6: error\n(1) links.txt: done!\n",
         .written = {{"book.htm", netscape_frame("Ann Smith") + kDirectiveBlockStart +
                                      "</DL><P>\n"}},
         .status = 0,
         .errors = kDirectiveWhy +
                   "sorv: links.txt:6: #html is not written in a Netscape bookmark file (-ns)\n" +
                   left_out(3)});
}

TEST(Sorv, HeaderAndFooter) {
  const Files frame = {
      {"list.txt", "A\ta.htm\n"},
      {"sorv_hdr.htm", "<HTML><BODY>\r\n"},
      {"sorv_ftr.htm", "</BODY></HTML>"},
  };
  const std::string progress = "(1) list.txt: processing...\n(1) list.txt: done!\n";
  const std::string block = "<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n";
  check({.name = "plain",
         .inputs = frame,
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "header: enable\n" + progress + "footer: enable\n",
         .written = {{"out.htm", "<HTML><BODY>\n" + block + "</BODY></HTML>"}},
         .status = 0});
  check({.name = "header without a final newline",
         .inputs = {{"list.txt", "A\ta.htm\n"}, {"sorv_hdr.htm", "<HTML>"}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "header: enable\n" + progress,
         .written = {{"out.htm", "<HTML>" + block}},
         .status = 0});
  check({.name = "netscape ignores them",
         .inputs = frame,
         .args = {"list.txt", "out.htm", "-ns"},
         .output = kBanner + kNetscapeMessage + progress,
         .written = {{"out.htm", netscape_frame("somebody") + block}},
         .status = 0});
}

TEST(Sorv, FrameFilesAreCopiedWhole) {
  const std::string nul_text("A\0B\n", 4);
  const std::string long_line = std::string(5000, 'h') + "\n";
  check({.name = "NUL bytes and long lines",
         .inputs = {{"list.txt", ""}, {"sorv_hdr.htm", nul_text + long_line}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "header: enable\n(1) list.txt: processing...\n(1) list.txt: done!\n",
         .written = {{"out.htm", nul_text + long_line + "<DL><P>\n</DL><P>\n"}},
         .status = 0});
}

TEST(Sorv, MissingTopLevelListLeavesTheOutput) {
  const Files frame = {{"sorv_hdr.htm", "head\n"}, {"sorv_ftr.htm", "foot\n"},
                       {"book.htm", "old\n"}};
  check({.name = "plain",
         .inputs = frame,
         .args = {"lnks.txt", "book.htm"},
         .output = kBanner + "lnks.txt: file open error\n",
         .status = 255,
         .errors = "sorv: lnks.txt: No such file or directory\n"});
  check({.name = "netscape",
         .inputs = frame,
         .args = {" lnks.txt", "new.htm", "-ns"},
         .output = kBanner + " lnks.txt: file open error\n",
         .status = 255,
         .errors = "sorv:  lnks.txt: No such file or directory\n"});
}

// Eight lists one inside the other, as sorv says and writes them: list
// `depth` is name(depth), each but the first under the heading `title`,
// holding `before` ahead of its include line and `after` behind it, and
// printing `messages_after` as it reads on past that line.
struct EightDeep {
  std::string (*name)(int depth);
  std::string title;
  std::string before = "";
  std::string after = "";
  std::string messages_after = "";

  // What sorv says and writes as lists 1 to 8 open.
  std::string opening_messages() const {
    std::string messages;
    for (int depth = 1; depth <= 8; ++depth) {
      messages += "(" + std::to_string(depth) + ") " + name(depth) + ": processing...\n";
    }
    return messages;
  }
  std::string opening_block() const {
    std::string block;
    for (int depth = 1; depth <= 8; ++depth) {
      block += (depth > 1 ? "<DT><H3>" + title + "</H3>\n" : "") + "<DL><P>\n" + before;
    }
    return block;
  }
  // What sorv says and writes as lists 8 down to `last` close.
  std::string closing_messages(int last) const {
    std::string messages;
    for (int depth = 8; depth >= last; --depth) {
      messages += messages_after + "(" + std::to_string(depth) + ") " + name(depth) + ": done!\n";
    }
    return messages;
  }
  std::string closing_block(int last) const {
    std::string block;
    for (int depth = 8; depth >= last; --depth) block += after + "</DL><P>\n";
    return block;
  }
};

// What sorv says when the eighth list's line `line` includes one more.
std::string refused_ninth(int line) {
  return "too many #include (called from (8))\nline #" + std::to_string(line) + ": error\n";
}

std::string self_list(int) { return "self.txt"; }

TEST(Sorv, SelfIncludeStopsAtEightDeep) {
  const EightDeep nesting = {.name = self_list,
                             .title = "Again",
                             .before = " <DT><A HREF=\"a.htm\">A</A>\n",
                             .after = " <DT><A HREF=\"b.htm\">B</A>\n"};
  check({.name = "self include",
         .inputs = {{"self.txt", "A\ta.htm\nAgain\t#include=self.txt\nB\tb.htm\n"}},
         .args = {"self.txt", "out.htm"},
         .output = kBanner + nesting.opening_messages() + refused_ninth(2) +
                       nesting.closing_messages(1),
         .written = {{"out.htm", nesting.opening_block() + nesting.closing_block(1)}},
         .status = 0,
         .errors = "sorv: self.txt:2: self.txt: more than 8 lists one inside the other\n" +
                   left_out(1)});
}

// A list refused for being one too deep is closed like any other: after
// more refusals than there are streams, an include still opens.
TEST(Sorv, IncludesPastTheLimitLeaveNoListOpen) {
  const int refusals = dos::kMaxStreams + 1;
  const EightDeep nesting = {.name = [](int depth) { return std::to_string(depth) + ".txt"; },
                             .title = "Down"};
  Files lists = {{"later.txt", "L\tl.htm\n"}};
  for (int depth = 1; depth < 8; ++depth) {
    lists[nesting.name(depth)] = "Down\t#include=" + nesting.name(depth + 1) + "\n";
  }
  std::string output = kBanner + nesting.opening_messages();
  std::string errors;
  for (int line = 1; line <= refusals; ++line) {
    lists["8.txt"] += "Deeper\t#include=later.txt\n";
    output += refused_ninth(line);
    errors += "sorv: 8.txt:" + std::to_string(line) +
              ": later.txt: more than 8 lists one inside the other\n";
  }
  lists["1.txt"] += "Later\t#include=later.txt\n";
  output += nesting.closing_messages(2) +
            "(2) later.txt: processing...\n(2) later.txt: done!\n(1) 1.txt: done!\n";
  const std::string block =
      nesting.opening_block() + nesting.closing_block(2) +
      "<DT><H3>Later</H3>\n<DL><P>\n <DT><A HREF=\"l.htm\">L</A>\n</DL><P>\n</DL><P>\n";
  check({.name = "refusals, then an include",
         .inputs = lists,
         .args = {"1.txt", "out.htm"},
         .output = output,
         .written = {{"out.htm", block}},
         .status = 0,
         .errors = errors + left_out(refusals)});
}

TEST(Sorv, KindsOfLine) {
  check({.name = "odd lines",
         .inputs = {{"list.txt",
                     "Jump\t#top\n"
                     "Upper\t#INCLUDE=sub.txt\n"
                     "Cap\t#Comment\n"
                     "Space\t#html \n"
                     "Plural\t#comments\n"
                     "Heading\t#include=\n"
                     "\tempty-title.htm\n"
                     "Empty href\t\n"
                     "100% \"quoted\" <b>\ta.htm?q=%d&r=%s\r\n"
                     "Folder\t#include= sub.txt\n"
                     "Last\tlast.htm"},
                    {"sub.txt", "\t#comment\n"}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner +
                       "(1) list.txt: processing...\n"
                       "line #1: error\nline #2: error\nline #3: error\nline #4: error\n"
                       "line #5: error\n"
                       "(2)  sub.txt: processing...\n(2)  sub.txt: done!\n"
                       "line #11: bad format\n"
                       "(1) list.txt: done!\n",
         .written = {{"out.htm",
                      "<DL><P>\n"
                      " <DT><A HREF=\"empty-title.htm\"></A>\n"
                      " <DT><A HREF=\"\">Empty href</A>\n"
                      " <DT><A HREF=\"a.htm?q=%d&r=%s\">100% \"quoted\" <b></A>\n"
                      "<DT><H3>Folder</H3>\n<DL><P>\n</DL><P>\n"
                      "</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: list.txt:1: #top is not a directive (#include=, #comment, #html)\n"
                   "sorv: list.txt:2: #INCLUDE=sub.txt is not a directive (#include=, #comment, "
                   "#html)\n"
                   "sorv: list.txt:3: #Comment is not a directive (#include=, #comment, #html)\n"
                   "sorv: list.txt:4: #html  is not a directive (#include=, #comment, #html)\n"
                   "sorv: list.txt:5: #comments is not a directive (#include=, #comment, #html)\n"
                   "sorv: list.txt:11: the last line has no newline\n" +
                   left_out(6)});
}

TEST(Sorv, LongLinesAreReadWhole) {
  // A line takes at most this many bytes, its newline counted.
  const std::size_t piece = dos::kLineBufferSize - 1;
  const std::string title(3000, 't');
  const std::string href = "javascript:" + std::string(600000, 'h');
  const std::string user(100, 'u');
  const std::string longest = std::string(piece - 7, 'x') + "\tl.htm\n";
  check({.name = "long fields, the longest line",
         .inputs = {{"list.txt", title + "\t" + href + "\n" + longest}},
         .args = {"list.txt", "out.htm", "-ns", user},
         .output = kBanner + kNetscapeMessage +
                       "(1) list.txt: processing...\n(1) list.txt: done!\n",
         .written = {{"out.htm", netscape_frame(user) + "<DL><P>\n <DT><A HREF=\"" + href +
                        "\">" + title +
                                     "</A>\n <DT><A HREF=\"l.htm\">" + std::string(piece - 7, 'x') +
                                     "</A>\n</DL><P>\n"}},
         .status = 0});
  // A longer line is one bad line, whatever its rest holds, and reading goes
  // on after its newline.
  const std::string too_long = std::string(piece - 40, 'x') + "\tb.htm" + std::string(40, 'y') +
                               "Status\t#include=/proc/self/status\r\n";
  check({.name = "a longer line is one bad line",
         .inputs = {{"list.txt", too_long + "Next\tnext.htm\n" + too_long + too_long +
                       "Last\tlast.htm\n"}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner +
                       "(1) list.txt: processing...\nline #1: bad format\nline #3: bad format\n"
                             "line #4: bad format\n(1) list.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n <DT><A HREF=\"next.htm\">Next</A>\n"
                                 " <DT><A HREF=\"last.htm\">Last</A>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: list.txt:1: line longer than 1,048,575 bytes\n"
                   "sorv: list.txt:3: line longer than 1,048,575 bytes\n"
                   "sorv: list.txt:4: line longer than 1,048,575 bytes\n" +
                   left_out(3)});
  check({.name = "a longer last line without a newline",
         .inputs = {{"list.txt", "A\ta.htm\n" + std::string(3 * piece, 'x') +
                       "\t#include=list.txt"}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner +
                       "(1) list.txt: processing...\nline #2: bad format\n(1) list.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: list.txt:2: line longer than 1,048,575 bytes\n" + left_out(1)});
}

// An include line is read whole, and its fields, cut out where it was read,
// stay put while the included list is read, wherever it ends against the
// buffers the list is read through: its LF the last byte of a read block,
// its CR the last and its LF the first of the next, its LF the first; its LF
// the last byte a line can hold. One byte longer, it is one bad line.
TEST(Sorv, IncludeLinesAtBufferEnds) {
  const std::string lines[] = {"One\t#include=sub.txt\n", "Two\t#include=sub.txt\r\n",
                               "Three\t#include=sub.txt\n"};
  const std::size_t newline_at[] = {dos::kBlockSize - 1, 2 * dos::kBlockSize, 3 * dos::kBlockSize};
  const std::string folder = "(2) sub.txt: processing...\n(2) sub.txt: done!\n";
  const auto folder_block = [](const std::string& heading) {
    return "<DT><H3>" + heading + "</H3>\n<DL><P>\n <DT><A HREF=\"s.htm\">S</A>\n</DL><P>\n";
  };
  std::string list;
  std::string output = kBanner + "(1) l.txt: processing...\n";
  std::string block = "<DL><P>\n";
  for (int i = 0; i < 3; ++i) {
    // A comment line fills the list up to the include line.
    const std::size_t room = newline_at[i] + 1 - lines[i].size() - list.size();
    list += std::string(room - 10, 'x') + "\t#comment\n";
    list += lines[i];
    output += folder;
    block += folder_block(lines[i].substr(0, lines[i].find('\t')));
  }
  const std::string longest(dos::kLineBufferSize - 1 - 18, 'h');  // and "\t#include=sub.txt\n"
  list += longest + "\t#include=sub.txt\n" + longest + "h\t#include=sub.txt\n";
  output += folder + "line #8: bad format\n(1) l.txt: done!\n";
  block += folder_block(longest) + "</DL><P>\n";
  check({.name = "include lines at buffer ends",
         .inputs = {{"l.txt", list}, {"sub.txt", "S\ts.htm\n"}},
         .args = {"l.txt", "out.htm"},
         .output = output,
         .written = {{"out.htm", block}},
         .status = 0,
         .errors = "sorv: l.txt:8: line longer than 1,048,575 bytes\n" + left_out(1)});
}

TEST(Sorv, LineCounterPassesSixteenBits) {
  const std::string list = repeated("#\t#comment\n", 39999) + "bad\n";
  check({.name = "40000 lines",
         .inputs = {{"list.txt", list}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "(1) list.txt: processing...\nline #40000: bad format\n"
                             "(1) list.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: list.txt:40000: no TAB between the title and the URL\n" + left_out(1)});
}

// The habits of a Unix tool: --help, --version, and "-" for the standard
// streams.
TEST(Sorv, StandardOptionsAndStreams) {
  const Files list = {{"list.txt", "A\ta.htm\n"}};
  const std::string block = "<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n";
  check({"--help", list, {"--help"}, kHelp, {}, 0});
  check({"-h", list, {"-h"}, kHelp, {}, 0});
  check({"--version", list, {"--version"}, "sorv " BOOKMARK_TOOLS_VERSION "\n", {}, 0});
  check({.name = "- as the list",
         .inputs = {{"in.txt", "A\ta.htm\n"}},
         .args = {"-", "out.htm"},
         .output = kBanner + "(1) -: processing...\n(1) -: done!\n",
         .written = {{"out.htm", block}},
         .status = 0,
         .standard_input = "in.txt"});
  // The document on standard output; the messages then go to standard error.
  check({.name = "- as the output",
         .inputs = list,
         .args = {"list.txt", "-"},
         .output = block,
         .status = 0,
         .errors = kBanner + "(1) list.txt: processing...\n(1) list.txt: done!\n"});
  check({.name = "./- names a file",
         .inputs = list,
         .args = {"list.txt", "./-"},
         .output = kBanner + "(1) list.txt: processing...\n(1) list.txt: done!\n",
         .written = {{"-", block}},
         .status = 0});
  check({.name = "- as both, standard input no file of the output",
         .inputs = {{"in.txt", "A\ta.htm\n"}},
         .args = {"-", "-"},
         .output = block,
         .status = 0,
         .errors = kBanner + "(1) -: processing...\n(1) -: done!\n",
         .standard_input = "in.txt"});
  check({.name = "standard input is the output",
         .inputs = list,
         .args = {"-", "list.txt"},
         .output = kBanner + "bad file name(in/out)\n",
         .status = 255,
         .errors = "sorv: list.txt: the output file is the URL list; name another output file\n",
         .standard_input = "list.txt"});
}

TEST(Sorv, CommandLineFailures) {
  const Files list = {{"list.txt", "A\ta.htm\n"}};
  check({.name = "output cannot be created",
         .inputs = list,
         .args = {"list.txt", "no/such/out.htm"},
         .output = kBanner + "file open error(write)\n",
         .status = 255,
         .errors = "sorv: no/such/out.htm: No such file or directory\n"});
  check({.name = "output is a directory",
         .inputs = {{"list.txt", "A\ta.htm\n"}, {"d/x", ""}},
         .args = {"list.txt", "d"},
         .output = kBanner + "file open error(write)\n",
         .status = 255,
         .errors = "sorv: d: Is a directory\n"});
  check({.name = "output fails on close",
         .inputs = list,
         .args = {"list.txt", "/dev/full"},
         .output = kBanner + "(1) list.txt: processing...\n(1) list.txt: done!\n"
                             "/dev/full: file write error\n",
         .status = 255,
         .errors = "sorv: /dev/full: could not be written whole (a full disk or a size limit); an "
                   "earlier file of that name is kept\n"});
}

// Every word of a command line is used or refused. A refused one opens no
// file: the banner and the usage, then on standard error the word and what
// to do, and status 255.
TEST(Sorv, EveryWordIsUsedOrRefused) {
  const Files list = {{"list.txt", "A\ta.htm\n"}, {"book.htm", "old\n"}};
  const std::string refused = kBanner + kUsage;
  const auto option_as_name = [](const std::string& word) {
    return "sorv: " + word + " is an option, not a file name; a file named " + word + " is ./" +
           word + "\n";
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string errors;
  } cases[] = {
      {"no arguments", {}, "sorv: a URL list and an output file are to be named\n"},
      {"one argument", {"list.txt"}, "sorv: an output file is to be named after the URL list\n"},
      {"-ns for the output", {"list.txt", "-ns", "book.htm"}, option_as_name("-ns")},
      {"-ns alone after the list", {"list.txt", "-ns"}, option_as_name("-ns")},
      {"-ns for the list", {"-ns", "list.txt", "book.htm"}, option_as_name("-ns")},
      {"--help for the list", {"--help", "book.htm"}, option_as_name("--help")},
      {"-h for the output", {"list.txt", "-h"}, option_as_name("-h")},
      {"--version for the output", {"list.txt", "--version"}, option_as_name("--version")},
      {"parn's -m for the output", {"list.txt", "-m", "book.htm"},
       "sorv: -m is an option of parn, not a file name; a file named -m is ./-m\n"},
      {"parn's -t for the list", {"-t", "book.htm"},
       "sorv: -t is an option of parn, not a file name; a file named -t is ./-t\n"},
      {"a long option for the output", {"list.txt", "--ns"},
       "sorv: --ns is not an option of sorv, nor a file name; a file named --ns is ./--ns\n"},
      {"-NS in capitals", {"list.txt", "book.htm", "-NS"},
       "sorv: -NS is not an option of sorv; a Netscape bookmark file is -ns\n"},
      {"-nsx", {"list.txt", "book.htm", "-nsx", "user"},
       "sorv: -nsx is not an option of sorv; a Netscape bookmark file is -ns\n"},
      {"--help after the names", {"list.txt", "book.htm", "--help"},
       "sorv: --help stands alone: sorv --help\n"},
      {"a word left over after the names", {"list.txt", "book.htm", "extra"},
       "sorv: extra is left over: only -ns [username] follows the output file\n"},
      {"- left over after the names", {"list.txt", "book.htm", "-"},
       "sorv: - is left over: only -ns [username] follows the output file\n"},
      {"-ns twice", {"list.txt", "book.htm", "-ns", "-ns"}, "sorv: -ns is given twice\n"},
      {"an option for the user name", {"list.txt", "book.htm", "-ns", "--version"},
       "sorv: --version is an option, not a user name; write a user of that name \"./--version\"\n"},
      {"a user name of two words", {"list.txt", "book.htm", "-ns", "Ann", "Smith"},
       "sorv: Smith is left over: a user name of several words is quoted, \"Ann Smith\"\n"},
  };
  for (const auto& c : cases) {
    check({.name = c.name, .inputs = list, .args = c.args, .output = refused, .status = 255,
           .errors = c.errors});
  }
  // An output name that names no file is refused before the list is even
  // opened (here it does not exist), as a name that cannot be opened.
  const std::string cannot_open = kBanner + "file open error(write)\n";
  check({.name = "an empty output name",
         .inputs = {},
         .args = {"missing.txt", ""},
         .output = cannot_open,
         .status = 255,
         .errors = "sorv: the output file's name is empty; name the document to write, or - for "
                   "standard output\n"});
  check({.name = "an output name of spaces",
         .inputs = {},
         .args = {"missing.txt", "  ", "-ns"},
         .output = cannot_open,
         .status = 255,
         .errors = "sorv: the output file's name \"  \" is only spaces; name the document to "
                   "write, or - for standard output\n"});
  // What is not refused: "-" for either file, "./-ns" for a file of that
  // name, a name that begins with one "-", a user name that begins with "-".
  const std::string block = "<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n";
  check({.name = "./-ns names a file",
         .inputs = list,
         .args = {"list.txt", "./-ns", "-ns"},
         .output = kBanner + kNetscapeMessage + "(1) list.txt: processing...\n(1) list.txt: done!\n",
         .written = {{"-ns", netscape_frame("somebody") + block}},
         .status = 0});
  check({.name = "a list name that begins with -",
         .inputs = {{"-list.txt", "A\ta.htm\n"}},
         .args = {"-list.txt", "book.htm"},
         .output = kBanner + "(1) -list.txt: processing...\n(1) -list.txt: done!\n",
         .written = {{"book.htm", block}},
         .status = 0});
  check({.name = "a user name that begins with -",
         .inputs = list,
         .args = {"list.txt", "book.htm", "-ns", "-x-"},
         .output = kBanner + kNetscapeMessage + "(1) list.txt: processing...\n(1) list.txt: done!\n",
         .written = {{"book.htm", netscape_frame("-x-") + block}},
         .status = 0});
}

TEST(Sorv, ListThatIsTheOutputIsRefused) {
  const Files list = {{"list.txt", "A\ta.htm\n"}};
  const std::string refused = kBanner + "bad file name(in/out)\n";
  const auto why = [](const std::string& name) {
    return "sorv: " + name + ": the output file is the URL list; name another output file\n";
  };
  check({"same name", list, {"list.txt", "list.txt"}, refused, {}, 255, why("list.txt")});
  check({"other spelling", list, {"list.txt", "./list.txt"}, refused, {}, 255, why("./list.txt")});
  check({"leading space", list, {"list.txt", " list.txt", "-ns"}, refused, {}, 255,
         why(" list.txt")});
  check({"missing list, same name", {}, {"new.txt", "./new.txt"}, refused, {}, 255,
         why("./new.txt")});

  TempDir dir;
  dir.write("list.txt", "A\ta.htm\n");
  ASSERT_EQ(0, symlink("list.txt", (dir / "link.htm").c_str()));
  test_support::RunResult run = test_support::run(SORV_PATH, {"list.txt", "link.htm"}, dir.path());
  EXPECT_EQ(visible(crlf(refused)), visible(run.output));
  EXPECT_EQ(255, run.status);
  EXPECT_EQ("A\ta.htm\n", dir.read("list.txt"));
}

// A list or frame file that cannot be read to its end is reported, and the
// document, cut short, does not replace an earlier one.
TEST(Sorv, ReadErrorsAreReported) {
  // Reading the process's own memory at offset 0 fails with EIO.
  check({.name = "list",
         .inputs = {{"out.htm", "old\r\n"}},
         .args = {"/proc/self/mem", "out.htm"},
         .output = kBanner + "(1) /proc/self/mem: processing...\n"
                             "/proc/self/mem: file read error\n"
                             "(1) /proc/self/mem: done!\n",
         .status = 255,
         .errors = "sorv: /proc/self/mem: could not be read to its end\n" + not_written("out.htm")});
  check({.name = "an included list",
         .inputs = {{"list.txt", "A\ta.htm\nSub\t#include=/proc/self/mem\n"}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "(1) list.txt: processing...\n(2) /proc/self/mem: processing...\n"
                             "/proc/self/mem: file read error\n(2) /proc/self/mem: done!\n"
                             "(1) list.txt: done!\n",
         .status = 255,
         .errors = "sorv: /proc/self/mem: could not be read to its end\n" + not_written("out.htm")});

  TempDir dir;
  dir.write("list.txt", "");
  ASSERT_EQ(0, symlink("/proc/self/mem", (dir / "sorv_hdr.htm").c_str()));
  test_support::RunResult run = test_support::run(SORV_PATH, {"list.txt", "out.htm"}, dir.path());
  EXPECT_EQ(visible(crlf(kBanner + "header: enable\nsorv_hdr.htm: file read error\n"
                                   "(1) list.txt: processing...\n(1) list.txt: done!\n")),
            visible(run.output));
  EXPECT_EQ(255, run.status);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.htm"));
}

// The document is never one of the files sorv reads: the list, the frame
// files in plain mode, or a list named by an include line.
TEST(Sorv, OutputIsNeverAnInput) {
  const std::string long_list = numbered_lines(2000, "L{}\thttp://x.test/{}\n", 1);
  const Files frame = {{"l.txt", long_list},
                       {"sorv_hdr.htm", "HEADER\n"},
                       {"sorv_ftr.htm", "FOOTER\n"}};
  const std::string refused = kBanner + "bad file name(in/out)\n";
  const auto frames = [](const std::string& out, const std::string& frame) {
    return "sorv: " + out + ": the output file is " + frame +
           ", which frames the page; name another output file\n";
  };
  check({"footer as output", frame, {"l.txt", "sorv_ftr.htm"}, refused, {}, 255,
         frames("sorv_ftr.htm", "sorv_ftr.htm")});
  check({"header as output", frame, {"l.txt", "./sorv_hdr.htm"}, refused, {}, 255,
         frames("./sorv_hdr.htm", "sorv_hdr.htm")});
  check({.name = "link to the footer",
         .inputs = frame,
         .args = {"l.txt", "book.htm"},
         .output = refused,
         .status = 255,
         .errors = frames("book.htm", "sorv_ftr.htm"),
         .links = {{"book.htm", "sorv_ftr.htm"}}});
  check({.name = "dangling link to a footer yet to come",
         .inputs = {{"l.txt", "A\ta.htm\n"}},
         .args = {"l.txt", "book.htm"},
         .output = refused,
         .status = 255,
         .errors = frames("book.htm", "sorv_ftr.htm"),
         .links = {{"book.htm", "sorv_ftr.htm"}}});
  check({.name = "netscape mode reads no frame file",
         .inputs = {{"l.txt", "A\ta.htm\n"}, {"sorv_hdr.htm", "H\n"}},
         .args = {"l.txt", "sorv_hdr.htm", "-ns"},
         .output = kBanner + kNetscapeMessage + "(1) l.txt: processing...\n(1) l.txt: done!\n",
         .written = {{"sorv_hdr.htm", netscape_frame("somebody") +
                                          "<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n"}},
         .status = 0});
  check({.name = "a frame file may be the list",
         .inputs = {{"sorv_hdr.htm", "A\ta.htm\n"}},
         .args = {"sorv_hdr.htm", "out.htm"},
         .output = kBanner +
                       "header: enable\n(1) sorv_hdr.htm: processing...\n(1) sorv_hdr.htm: done!\n",
         .written = {{"out.htm", "A\ta.htm\n<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n"}},
         .status = 0});

  // An include of the output is refused at every depth, before the limit.
  const EightDeep nesting = {.name = self_list,
                             .title = "Again",
                             .messages_after = " ./out.htm: bad file name(in/out)\nline #2: error\n"
                                               "link.htm: bad file name(in/out)\nline #3: error\n"};
  const std::string why =
      "sorv: self.txt:2:  ./out.htm is the document being written\n"
      "sorv: self.txt:3: link.htm is the document being written\n";
  // The run goes on, but the document is not put in place.
  check({.name = "include of the output",
         .inputs = {{"self.txt",
                     "Again\t#include=self.txt\nMe\t#include= ./out.htm\nLink\t#include=link.htm\n"
                     ""}},
         .args = {"self.txt", "out.htm"},
         .output = kBanner + nesting.opening_messages() + refused_ninth(1) +
                       nesting.closing_messages(1),
         .status = 255,
         .errors = "sorv: self.txt:1: self.txt: more than 8 lists one inside the other\n" +
                   repeated(why, 8) + left_out(17) + not_written("out.htm"),
         .links = {{"link.htm", "out.htm"}}});
  check({.name = "an included list named as the output keeps its bytes",
         .inputs = {{"links.txt", "Home\th.htm\nNews\t#include=news.txt\n"
                                  ""}, {"news.txt", "R\tr.htm\n"}},
         .args = {"links.txt", "news.txt"},
         .output = kBanner + "(1) links.txt: processing...\nnews.txt: bad file name(in/out)\n"
                             "line #2: error\n(1) links.txt: done!\n",
         .status = 255,
         .errors = "sorv: links.txt:2: news.txt is the document being written\n" + left_out(1) +
                   not_written("news.txt")});
}

const std::string kHome = "Home\thttp://home.test/\n";
const std::string kHomeBlock = "<DL><P>\n <DT><A HREF=\"http://home.test/\">Home</A>\n</DL><P>\n";

// A list of one link and `bad` bad lines, enough messages to fill any
// buffer between sorv and its reader.
std::string noisy_list(int bad) { return kHome + numbered_lines(bad, "{}\n", 1); }

// What sorv says on standard error of those bad lines: the reasons of the
// first hundred, then their count.
const std::string kNoMoreReasons =
    "sorv: more than 100 lines refused: the rest are counted, their reasons not said\n";
std::string noisy_warnings(int bad) {
  return numbered_lines(100, "sorv: l.txt:{}: no TAB between the title and the URL\n", 2) +
         kNoMoreReasons + left_out(bad);
}

// Both, as they come on standard error when the messages go there too.
std::string noisy_messages_and_warnings(int bad) {
  return kBanner + "(1) l.txt: processing...\n" +
         numbered_lines(100,
                        "line #{}: bad format\nsorv: l.txt:{}: no TAB between the title and the URL\n",
                        2) +
         "line #102: bad format\n" + kNoMoreReasons +
         numbered_lines(bad - 101, "line #{}: bad format\n", 103) + "(1) l.txt: done!\n" +
         left_out(bad);
}

// Standard output carries messages only: whatever it is, the document is
// whole and the status is the document's.
TEST(Sorv, StandardOutputCannotBreakTheDocument) {
  const struct {
    const char* name;
    const char* script;
    std::string output;
    std::string errors;
  } cases[] = {
      {"a reader that goes away", "{ \"$0\" l.txt book.htm; echo $? > status; } | head -n 2",
       kBanner + "(1) l.txt: processing...\n", noisy_warnings(20000)},
      {"a reader that stops at once",
       "{ \"$0\" l.txt book.htm; echo $? > status; } | grep -q error; true", "",
       noisy_warnings(20000)},
      {"standard output closed", "\"$0\" l.txt book.htm >&-; echo $? > status", "",
       noisy_warnings(20000)},
      {"the output is standard output", "\"$0\" l.txt /dev/stdout > book.htm; echo $? > status",
       "", noisy_messages_and_warnings(20000)},
      {"the output is a pipe to it",
       "{ \"$0\" l.txt /dev/stdout; echo $? > status; } | cat > book.htm", "",
       noisy_messages_and_warnings(20000)},
      {"standard output is the output",
       "\"$0\" l.txt book.htm > book.htm; echo $? > status", "",
       noisy_messages_and_warnings(20000)},
      {"both standard streams are the output",
       "\"$0\" l.txt book.htm > book.htm 2>&1; echo $? > status", "", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("l.txt", noisy_list(20000));
    test_support::RunResult run = test_support::run_shell(c.script, SORV_PATH, dir.path());
    EXPECT_EQ(visible(crlf(c.output)), visible(run.output)) << c.name;
    EXPECT_EQ(visible(crlf(c.errors)), visible(run.errors)) << c.name;
    EXPECT_EQ(visible(crlf(kHomeBlock)), visible(dir.read("book.htm"))) << c.name;
    EXPECT_EQ("0\n", dir.read("status")) << c.name;
  }
}

// A closed standard stream is opened on /dev/null first, so that no file of
// the run takes its descriptor: its name as the output then names
// /dev/null, not the list.
TEST(Sorv, ClosedStandardStreamsTakeNoFile) {
  const std::pair<const char*, const char*> streams[] = {
      {"/dev/stdin", "<&-"}, {"/dev/stdout", ">&-"}, {"/dev/stderr", "2>&-"}};
  for (const auto& [name, closed] : streams) {
    TempDir dir;
    dir.write("l.txt", kHome);
    const std::string script = std::string("\"$0\" l.txt ") + name + " " + closed;
    test_support::run_shell(script + "; echo $? > status", SORV_PATH, dir.path());
    EXPECT_EQ(kHome, dir.read("l.txt")) << closed;
    EXPECT_EQ("0\n", dir.read("status")) << closed;
  }
}

TEST(Sorv, ByteOrderMarksOfListsAreSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  check({.name = "each list's first bytes",
         .inputs = {{"l.txt", mark + "<HR>\t#html\n" + kHome + "Sub\t#include=sub.txt\n"},
                    {"sub.txt", mark + "In\tin.htm\n" + mark + "Kept\tk.htm\n"},
                    {"sorv_hdr.htm", mark + "<HTML>\n"}},
         .args = {"l.txt", "out.htm"},
         .output = kBanner +
                       "header: enable\n(1) l.txt: processing...\n(2) sub.txt: processing...\n"
                             "(2) sub.txt: done!\n(1) l.txt: done!\n",
         .written = {{"out.htm", mark +
                        "<HTML>\n<DL><P>\n<HR>\n <DT><A HREF=\"http://home.test/\">Home</A>\n"
                                 "<DT><H3>Sub</H3>\n<DL><P>\n <DT><A HREF=\"in.htm\">In</A>\n"
                                 " <DT><A HREF=\"k.htm\">" + mark +
                                 "Kept</A>\n</DL><P>\n</DL><P>\n"}},
         .status = 0});
}

// A run that fails, is refused or is killed leaves the earlier document as
// it was; one that succeeds puts the whole new one in its place.
namespace old_document {

const std::string kOld = "<P>the document of an earlier run</P>\r\n";

// A list whose document is far past any small file size limit.
std::string large_list() { return numbered_lines(20000, "L{}\thttp://x.test/{}\n"); }

bool has_new_file(const TempDir& dir) { return !test_support::new_output_files(dir).empty(); }

TEST(Sorv, FailedRunKeepsTheOldDocument) {
  const struct {
    const char* name;
    const char* script;
    std::string output;
    std::string status;
  } cases[] = {
      // A file size limit makes the write fail instead of ending the run.
      {"a file size limit", "ulimit -f 100; \"$0\" l.txt book.htm; echo $? > status",
       kBanner + "(1) l.txt: processing...\n(1) l.txt: done!\nbook.htm: file write error\n", "255\n"},
      {"a full disk", "\"$0\" l.txt /dev/full; echo $? > status",
       kBanner + "(1) l.txt: processing...\n(1) l.txt: done!\n/dev/full: file write error\n", "255\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("l.txt", large_list());
    dir.write("book.htm", kOld);
    const test_support::RunResult run = test_support::run_shell(c.script, SORV_PATH, dir.path());
    EXPECT_EQ(visible(crlf(c.output)), visible(run.output)) << c.name;
    EXPECT_EQ(c.status, dir.read("status")) << c.name;
    EXPECT_EQ(kOld, dir.read("book.htm")) << c.name;
    EXPECT_FALSE(has_new_file(dir)) << c.name;
  }
}

// While sorv waits on an included list (a FIFO), its list is cut short and
// a signal may end the run: the line it holds stays as it was read, every
// message so far has been shown, and a signal leaves the old document and
// no new file. The shell's open of the FIFO returns once sorv has opened it.
TEST(Sorv, WaitingOnAnIncludedList) {
  const std::string start =
      "mkfifo news.fifo; printf 'Home\\thttp://h.test/\\nNews\\t#include=news.fifo\\n' > links.txt; "
      "\"$0\" links.txt book.htm > msgs.txt & pid=$!; exec 3> news.fifo; cat msgs.txt > early.txt; ";
  const std::string shown = kBanner + "(1) links.txt: processing...\n";
  {
    TempDir dir;
    dir.write("book.htm", kOld);
    test_support::run_shell(start + "truncate -s 0 links.txt; printf 'R\\thttp://r.test/\\n' >&3; "
                                    "exec 3>&-; wait $pid; echo $? > status",
                            SORV_PATH, dir.path());
    EXPECT_EQ(visible(crlf(shown)), visible(dir.read("early.txt"))) << "shown before the wait";
    EXPECT_EQ(visible(crlf(shown + "(2) news.fifo: processing...\n(2) news.fifo: done!\n"
                                   "(1) links.txt: done!\n")),
              visible(dir.read("msgs.txt")));
    EXPECT_EQ(visible(crlf("<DL><P>\n <DT><A HREF=\"http://h.test/\">Home</A>\n<DT><H3>News</H3>\n"
                           "<DL><P>\n <DT><A HREF=\"http://r.test/\">R</A>\n</DL><P>\n</DL><P>\n")),
              visible(dir.read("book.htm")));
    EXPECT_EQ("0\n", dir.read("status"));
  }
  // (A shell starts a job in the background with SIGINT ignored, which the
  // job keeps; the crash consistency test sends SIGINT.)
  for (const char* signal : {"TERM", "HUP"}) {
    TempDir dir;
    dir.write("book.htm", kOld);
    test_support::run_shell(start + "kill -" + signal + " $pid; exec 3>&-; wait $pid; echo $? > status",
                            SORV_PATH, dir.path());
    const std::string status = dir.read("status");
    EXPECT_TRUE(status == "143\n" || status == "129\n") << signal << ": " << status;
    EXPECT_EQ(0u, dir.read("msgs.txt").find(crlf(shown))) << signal;
    EXPECT_EQ(kOld, dir.read("book.htm")) << signal;
    EXPECT_FALSE(has_new_file(dir)) << signal;
  }
}

TEST(Sorv, NewDocumentTakesTheOldOnesPlace) {
  const std::string list = "A\ta.htm\n";
  const std::string block = crlf("<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\n");
  TempDir dir;
  dir.write("l.txt", list);
  const auto run = [&](const std::string& out) {
    return test_support::run(SORV_PATH, {"l.txt", out}, dir.path()).status;
  };
  // The old file's permission bits; a new file's come from the umask.
  dir.write("kept.htm", kOld);
  ASSERT_EQ(0, ::chmod((dir / "kept.htm").c_str(), 0640));
  EXPECT_EQ(0, run("kept.htm"));
  EXPECT_EQ(block, dir.read("kept.htm"));
  EXPECT_EQ(std::filesystem::perms(0640), std::filesystem::status(dir / "kept.htm").permissions());
  test_support::run_shell("umask 027; \"$0\" l.txt new.htm", SORV_PATH, dir.path());
  EXPECT_EQ(std::filesystem::perms(0640), std::filesystem::status(dir / "new.htm").permissions());
  // A symbolic link stays, and the file it names is replaced.
  std::filesystem::create_directory(dir / "real");
  dir.write("real/doc.htm", kOld);
  std::filesystem::create_symlink("real/doc.htm", dir / "link.htm");
  EXPECT_EQ(0, run("link.htm"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.htm"));
  EXPECT_EQ(block, dir.read("real/doc.htm"));
  // A file with another hard link is written in place, so both names see it.
  dir.write("one.htm", kOld);
  std::filesystem::create_hard_link(dir / "one.htm", dir / "two.htm");
  EXPECT_EQ(0, run("one.htm"));
  EXPECT_EQ(block, dir.read("two.htm"));
  EXPECT_FALSE(has_new_file(dir));
}

TEST(Sorv, MessagesNeverGoIntoAFileOfTheRun) {
  TempDir dir;
  const std::string list = "A\ta.htm\nbad\n";
  dir.write("l.txt", list);
  const test_support::RunResult run =
      test_support::run_shell("\"$0\" l.txt book.htm >> l.txt", SORV_PATH, dir.path());
  EXPECT_EQ(list, dir.read("l.txt")) << "the list is standard output";
  const test_support::RunResult refused =
      test_support::run_shell("\"$0\" l.txt l.txt >> l.txt", SORV_PATH, dir.path());
  EXPECT_EQ(list, dir.read("l.txt")) << "a refusal's message";
  EXPECT_EQ(visible(crlf(kBanner + "bad file name(in/out)\n"
                                   "sorv: l.txt: the output file is the URL list; name another "
                                   "output file\n")),
            visible(refused.errors));
  const std::string why = "sorv: l.txt:2: no TAB between the title and the URL\n";
  EXPECT_EQ(visible(crlf(kBanner + "(1) l.txt: processing...\nline #2: bad format\n" + why +
                         "(1) l.txt: done!\n" + left_out(1))),
            visible(run.errors));
  // A character device loses nothing: the messages stay on standard output
  // though the document goes to that device too.
  const test_support::RunResult device =
      test_support::run_shell("\"$0\" l.txt /dev/null > /dev/null", SORV_PATH, dir.path());
  EXPECT_EQ(visible(crlf(why + left_out(1))), visible(device.errors)) << "a character device";
  EXPECT_EQ(0, device.status);
  dir.write("sorv_ftr.htm", "F\n");
  test_support::run_shell("\"$0\" l.txt book.htm >> sorv_ftr.htm 2>> sorv_ftr.htm", SORV_PATH,
                          dir.path());
  EXPECT_EQ("F\n", dir.read("sorv_ftr.htm")) << "both standard streams are the footer";
  EXPECT_EQ(crlf("<DL><P>\n <DT><A HREF=\"a.htm\">A</A>\n</DL><P>\nF\n"), dir.read("book.htm"));
  // An included list is known only once it is opened: from then on the
  // messages keep out of it.
  std::filesystem::remove(dir / "sorv_ftr.htm");
  dir.write("l.txt", "Sub\t#include=sub.txt\n");
  dir.write("sub.txt", "S\ts.htm\n");
  const test_support::RunResult included =
      test_support::run_shell("\"$0\" l.txt book.htm >> sub.txt", SORV_PATH, dir.path());
  EXPECT_EQ(visible(crlf("(1) l.txt: processing...\n(2) sub.txt: processing...\n"
                         "(2) sub.txt: done!\n(1) l.txt: done!\n")),
            visible(included.errors));
  EXPECT_EQ(crlf("<DL><P>\n<DT><H3>Sub</H3>\n<DL><P>\n <DT><A HREF=\"s.htm\">S</A>\n</DL><P>\n"
                 "</DL><P>\n"),
            dir.read("book.htm"));
}

// When the identity of two names cannot be told, they count as one file.
TEST(Sorv, UnresolvableNamesAreRefused) {
  const std::string target = repeated("./", 1045);
  const std::string output = repeated("./", 1000);
  check({.name = "a dangling link too long to follow",
         .inputs = {{"l.txt", "A\ta.htm\n"}},
         .args = {"l.txt", output + "l"},
         .output = kBanner + "bad file name(in/out)\n",
         .status = 255,
         .errors = "sorv: " + output + "l: the output file is sorv_hdr.htm, which frames the page; "
                   "name another output file\n",
         .links = {{"l", target + "sorv_ftr.htm"}}});
  check({.name = "a loop of links",
         .inputs = {{"l.txt", "A\ta.htm\n"}},
         .args = {"l.txt", "a"},
         .output = kBanner + "bad file name(in/out)\n",
         .status = 255,
         .errors = "sorv: a: the output file is the URL list; name another output file\n",
         .links = {{"a", "b"}, {"b", "a"}}});
}

}  // namespace old_document

}  // namespace

namespace include_lookup {

// A tree of lists in a folder of its own, including each other by bare
// names, as parn -m -t makes it.
const Files kTree = {
    {"tree/links.txt", "Home\th.htm\nTools\t#include=links-1.txt\n"},
    {"tree/links-1.txt", "Hammer\thammer.htm\nDeeper\t#include=links-2.txt\n"},
    {"tree/links-2.txt", "Nail\tnail.htm\n"},
};
const std::string kTreeBlock =
    "<DL><P>\n <DT><A HREF=\"h.htm\">Home</A>\n<DT><H3>Tools</H3>\n<DL><P>\n"
    " <DT><A HREF=\"hammer.htm\">Hammer</A>\n<DT><H3>Deeper</H3>\n<DL><P>\n"
    " <DT><A HREF=\"nail.htm\">Nail</A>\n</DL><P>\n</DL><P>\n</DL><P>\n";

// Run from another folder, sorv writes the same document as from the tree's
// own, and its messages show the names as written.
TEST(Sorv, TreeReadsAlikeFromAnywhere) {
  TempDir dir;
  for (const auto& [name, bytes] : kTree) dir.write(name, bytes);
  const test_support::RunResult inside =
      test_support::run(SORV_PATH, {"links.txt", "../inside.htm", "-ns"}, dir / "tree");
  const test_support::RunResult outside =
      test_support::run(SORV_PATH, {"tree/links.txt", "outside.htm", "-ns"}, dir.path());
  EXPECT_EQ(0, inside.status);
  EXPECT_EQ(0, outside.status);
  EXPECT_EQ(visible(crlf(netscape_frame("somebody") + kTreeBlock)), visible(dir.read("outside.htm")));
  EXPECT_EQ(dir.read("inside.htm"), dir.read("outside.htm"));
  EXPECT_EQ(visible(crlf(kBanner + kNetscapeMessage +
                         "(1) tree/links.txt: processing...\n(2) links-1.txt: processing...\n"
                         "(3) links-2.txt: processing...\n(3) links-2.txt: done!\n"
                         "(2) links-1.txt: done!\n(1) tree/links.txt: done!\n")),
            visible(outside.output));
  EXPECT_EQ("", outside.errors);
}

TEST(Sorv, IncludeLookup) {
  Files tree = kTree;
  // The current directory's file comes first.
  tree["links-2.txt"] = "Here\there.htm\n";
  check({.name = "the current directory first",
         .inputs = tree,
         .args = {"tree/links-1.txt", "out.htm"},
         .output = kBanner + "(1) tree/links-1.txt: processing...\n(2) links-2.txt: processing...\n"
                             "(2) links-2.txt: done!\n(1) tree/links-1.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n <DT><A HREF=\"hammer.htm\">Hammer</A>\n"
                                 "<DT><H3>Deeper</H3>\n<DL><P>\n <DT><A HREF=\"here.htm\">Here</A>\n"
                                 "</DL><P>\n</DL><P>\n"}},
         .status = 0});
  check({.name = "found nowhere",
         .inputs = {{"tree/l.txt", "Gone\t#include= gone.txt\n"}},
         .args = {"tree/l.txt", "out.htm"},
         .output = kBanner + "(1) tree/l.txt: processing...\n gone.txt: file open error\n"
                             "line #1: error\n(1) tree/l.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: tree/l.txt:1:  gone.txt: No such file or directory, here or in tree/\n" +
                   left_out(1)});
  // The file found beside the list is refused when it is the document.
  check({.name = "the document found beside the list",
         .inputs = {{"tree/l.txt", "A\ta.htm\nMe\t#include=out.htm\n"}, {"tree/out.htm", "old\n"}},
         .args = {"tree/l.txt", "tree/out.htm"},
         .output = kBanner + "(1) tree/l.txt: processing...\nout.htm: bad file name(in/out)\n"
                             "line #2: error\n(1) tree/l.txt: done!\n",
         .status = 255,
         .errors = "sorv: tree/l.txt:2: out.htm is the document being written\n" + left_out(1) +
                   not_written("tree/out.htm")});
  // A file of that name here that cannot be read is said, not passed over.
  check({.name = "a directory of that name here",
         .inputs = {{"tree/l.txt", "Sub\t#include=sub.txt\n"}, {"tree/sub.txt", "S\ts.htm\n"},
                    {"sub.txt/x", ""}},
         .args = {"tree/l.txt", "out.htm"},
         .output = kBanner + "(1) tree/l.txt: processing...\nsub.txt: file open error\n"
                             "line #1: error\n(1) tree/l.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: tree/l.txt:1: sub.txt: Is a directory\n" + left_out(1)});
  // An absolute name is looked for nowhere else.
  check({.name = "an absolute name",
         .inputs = {{"tree/l.txt", "Gone\t#include=/no/such/list.txt\n"}},
         .args = {"tree/l.txt", "out.htm"},
         .output = kBanner + "(1) tree/l.txt: processing...\n/no/such/list.txt: file open error\n"
                             "line #1: error\n(1) tree/l.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: tree/l.txt:1: /no/such/list.txt: No such file or directory\n" +
                   left_out(1)});
}

// An include line's "-" is the file named "-", found as any other name is;
// standard input, which only the top list may be, is not read.
TEST(Sorv, IncludedDashIsAFile) {
  const std::string dash_folder = "<DL><P>\n<DT><H3>Dash</H3>\n<DL><P>\n"
                                  " <DT><A HREF=\"file.htm\">From the file</A>\n</DL><P>\n</DL><P>\n";
  const std::string dash_progress = "(1) list.txt: processing...\n(2) -: processing...\n"
                                    "(2) -: done!\n(1) list.txt: done!\n";
  const Files inputs = {{"list.txt", "Dash\t#include=-\n"},
                        {"-", "From the file\tfile.htm\n"},
                        {"stdin.txt", "From standard input\tstdin.htm\n"}};
  check({.name = "#include=- opens the file",
         .inputs = inputs,
         .args = {"list.txt", "out.htm"},
         .output = kBanner + dash_progress,
         .written = {{"out.htm", dash_folder}},
         .status = 0,
         .standard_input = "stdin.txt"});
  Files spaced = inputs;
  spaced["list.txt"] = "Dash\t#include= -\n";
  check({.name = "#include= - opens the file",
         .inputs = spaced,
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "(1) list.txt: processing...\n(2)  -: processing...\n"
                             "(2)  -: done!\n(1) list.txt: done!\n",
         .written = {{"out.htm", dash_folder}},
         .status = 0,
         .standard_input = "stdin.txt"});
  check({.name = "no file named -",
         .inputs = {{"list.txt", "Dash\t#include=-\n"},
                    {"stdin.txt", "From standard input\tstdin.htm\n"}},
         .args = {"list.txt", "out.htm"},
         .output = kBanner + "(1) list.txt: processing...\n-: file open error\n"
                             "line #1: error\n(1) list.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: list.txt:1: -: No such file or directory\n" + left_out(1),
         .standard_input = "stdin.txt"});
  check({.name = "the file named - beside the list",
         .inputs = {{"tree/list.txt", "Dash\t#include=-\n"},
                    {"tree/-", "From the file\tfile.htm\n"},
                    {"stdin.txt", "From standard input\tstdin.htm\n"}},
         .args = {"tree/list.txt", "out.htm"},
         .output = kBanner + "(1) tree/list.txt: processing...\n(2) -: processing...\n"
                             "(2) -: done!\n(1) tree/list.txt: done!\n",
         .written = {{"out.htm", dash_folder}},
         .status = 0,
         .standard_input = "stdin.txt"});
  check({.name = "- as the top list, its -",
         .inputs = inputs,
         .args = {"-", "out.htm"},
         .output = kBanner + "(1) -: processing...\n(2) -: processing...\n"
                             "(2) -: done!\n(1) -: done!\n",
         .written = {{"out.htm", dash_folder}},
         .status = 0,
         .standard_input = "list.txt"});
}

// Why each bad line was refused.
TEST(Sorv, BadLinesSayWhy) {
  check({.name = "a NUL, a Ctrl-Z, no newline at the end",
         .inputs = {{"l.txt", std::string("A\0B\ta.htm\n", 10) + "C\tc.htm\x1A" + "D\td.htm\nE\te.htm"}},
         .args = {"l.txt", "out.htm"},
         .output = kBanner + "(1) l.txt: processing...\nline #1: bad format\nline #2: bad format\n"
                             "line #4: bad format\n(1) l.txt: done!\n",
         .written = {{"out.htm", "<DL><P>\n <DT><A HREF=\"d.htm\">D</A>\n</DL><P>\n"}},
         .status = 0,
         .errors = "sorv: l.txt:1: a NUL byte in the line ends its text\n"
                   "sorv: l.txt:2: a Ctrl-Z ends the line before its newline\n"
                   "sorv: l.txt:4: the last line has no newline\n" +
                   left_out(3)});
}

}  // namespace include_lookup
