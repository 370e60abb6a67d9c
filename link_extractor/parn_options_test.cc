// The command line of parn: what each argument vector is read as, and the
// exact lines a refusal prints, taken from a child process whose standard
// output and error are files.
#include "link_extractor/parn_options.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support/test_support.h"
#include "text_stream/console.h"
#include "text_stream/text_stream.h"

namespace parn {
namespace {

using test_support::crlf;
using test_support::visible;

// A second copy of the text in print_usage(), so a change there has to be made here too. Its lines
// end in LF and go through crlf() before they are compared.
const std::string kUsage =
    "usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]\n\tparn --help | --version\n";

// The words after the program's name, as a vector that main() would get.
class Args {
 public:
  // Keeps the pointers and does not copy the characters, so the words must outlive the object; the
  // tests pass literals. The closing null stands where argv[argc] does for main().
  explicit Args(const std::vector<const char*>& words) {
    argv_.push_back("parn");
    argv_.insert(argv_.end(), words.begin(), words.end());
    argv_.push_back(nullptr);
  }
  // Leaves out the closing null but counts the program's name: for {"page.htm"} the vector has
  // three entries and argc is 2.
  int argc() const { return static_cast<int>(argv_.size()) - 1; }
  const char* const* argv() const { return argv_.data(); }
  // The result may outlive this object: it points at the words themselves, not at the vector that
  // holds the pointers. That is why Args(...).parse() on a temporary works in the tests.
  CommandLine parse() const { return parse_command_line(argc(), argv()); }

 private:
  std::vector<const char*> argv_;
};

// Makes two C strings comparable by content, where EXPECT_EQ on the pointers would compare
// addresses. The quotes tell a null from an empty string and make a name of spaces visible.
std::string shown(const char* text) { return text ? "\"" + std::string(text) + "\"" : "(null)"; }

// Labels a case in a failure message. The brackets keep empty and blank words visible: {"p", ""}
// becomes "[p] []".
std::string joined(const std::vector<const char*>& words) {
  std::string all;
  for (const char* word : words) all += std::string(all.empty() ? "" : " ") + "[" + word + "]";
  return all;
}

// What a print function wrote to standard output and standard error.
struct Printed {
  // The bytes as written, with CR LF line ends. With one_file both streams are in output, and
  // errors is empty.
  std::string output;
  std::string errors;
};

// Runs `print` in a child process in a fresh directory, with standard input
// from /dev/null and standard output and error into files, or with
// `one_file` both into one, so that the messages streams start as they do
// in a run and what one case does to them stays in its child.
template <typename Print>
Printed printed(Print print, bool one_file = false) {
  test_support::TempDir dir;
  const pid_t child = ::fork();
  // Only the child runs this block, and it leaves through _exit(), so it never returns into the
  // test runner or destroys `dir`.
  if (child == 0) {
    // The names opened below are relative, so this has to come first for the files to land in the
    // directory that the parent reads.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(3);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With one_file, descriptors 1 and 2 share one open file and so one write position. Opening
    // the file twice would give each its own position, and the later text would overwrite the
    // earlier.
    const int err = one_file ? out : ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(3);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    print();
    // _exit() runs no exit handlers, so text still waiting in the messages stream would be lost
    // without this.
    dos::flush(dos::messages());
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  // Status 0 is reached only after print() has returned and the flush is done. A failed setup ends
  // with 3 and a crash with a signal, and both fail here, so that an empty file is not mistaken
  // for a print function that wrote nothing.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // With one_file no file named stderr is made, so none is read.
  return {dir.read("stdout"), one_file ? "" : dir.read("stderr")};
}

// A command line the run goes on with.
struct Accepted {
  // The defaults below describe a line of two names and no options, so a case states only where it
  // differs from that. `in` and `out` have no default, as each accepted line has both names.
  const char* name;
  std::vector<const char*> args;
  const char* in;
  const char* out;
  const char* log = nullptr;
  const char* base = nullptr;
  bool modern = false;
  bool as_tree = false;
};

// Compares every field of the parsed line, also those that a case leaves at their defaults, so an
// option that sets a flag it should not fails too.
void check_accepted(const Accepted& c) {
  SCOPED_TRACE(std::string(c.name) + ": " + joined(c.args));
  const CommandLine line = Args(c.args).parse();
  EXPECT_EQ(Action::kRun, line.action);
  EXPECT_EQ(Refusal::kNone, line.refusal);
  EXPECT_EQ(shown(c.in), shown(line.in_name));
  EXPECT_EQ(shown(c.out), shown(line.out_name));
  EXPECT_EQ(shown(c.log), shown(line.log_name));
  EXPECT_EQ(shown(c.base), shown(line.base));
  EXPECT_EQ(c.modern, line.modern);
  EXPECT_EQ(c.as_tree, line.as_tree);
  // An accepted line names no refused word.
  EXPECT_EQ(shown(nullptr), shown(line.word));
}

// The cases sit at the borders of the grammar: "-" in each place where it may stand, names that
// only resemble options, an option right after -l, and empty words that the parser lets through.
// An empty infile and an empty BASE are accepted, while an empty outfile or log is refused, as
// RefusesWithUsageAndAReason shows.
TEST(ParnCommandLine, TakesNamesAndOptions) {
  const Accepted cases[] = {
      {.name = "two names", .args = {"page.htm", "links.txt"}, .in = "page.htm", .out = "links.txt"},
      {.name = "- for the standard streams", .args = {"-", "-"}, .in = "-", .out = "-"},
      {.name = "./ names files like options",
       .args = {"./-m", "./-t", "-l", "./-l"},
       .in = "./-m",
       .out = "./-t",
       .log = "./-l"},
      {.name = "a space before - is no option word", .args = {" -m", " -"}, .in = " -m", .out = " -"},
      {.name = "empty infile is left to opening", .args = {"", "out.txt"}, .in = "", .out = "out.txt"},
      {.name = "-l alone", .args = {"p", "o", "-l"}, .in = "p", .out = "o", .log = kDefaultLogName},
      {.name = "-l -", .args = {"p", "o", "-l", "-"}, .in = "p", .out = "o", .log = "-"},
      {.name = "- as output, a log file", .args = {"p", "-", "-l", "h.log"}, .in = "p", .out = "-", .log = "h.log"},
      {.name = "- as input and as the log", .args = {"-", "o", "-l", "-"}, .in = "-", .out = "o", .log = "-"},
      {.name = "a log name with spaces around", .args = {"p", "o", "-l", " h "}, .in = "p", .out = "o", .log = " h "},
      {.name = "-l -m is -m",
       .args = {"p", "o", "-l", "-m"},
       .in = "p",
       .out = "o",
       .log = kDefaultLogName,
       .modern = true},
      {.name = "-l -t is -t",
       .args = {"p", "o", "-l", "-t"},
       .in = "p",
       .out = "o",
       .log = kDefaultLogName,
       .modern = true,
       .as_tree = true},
      {.name = "-l -b is -b",
       .args = {"p", "o", "-l", "-b", "h.log"},
       .in = "p",
       .out = "o",
       .log = kDefaultLogName,
       .base = "h.log",
       .modern = true},
      {.name = "-b implies -m", .args = {"p", "o", "-b", "X"}, .in = "p", .out = "o", .base = "X", .modern = true},
      {.name = "-b -m", .args = {"p", "o", "-b", "X", "-m"}, .in = "p", .out = "o", .base = "X", .modern = true},
      {.name = "BASE -", .args = {"p", "o", "-b", "-"}, .in = "p", .out = "o", .base = "-", .modern = true},
      {.name = "BASE empty is left to the run", .args = {"p", "o", "-b", ""}, .in = "p", .out = "o", .base = "", .modern = true},
      {.name = "-t implies -m", .args = {"p", "o", "-t"}, .in = "p", .out = "o", .modern = true, .as_tree = true},
      {.name = "-t -m", .args = {"p", "o", "-t", "-m"}, .in = "p", .out = "o", .modern = true, .as_tree = true},
      {.name = "-t with - as input", .args = {"-", "o", "-t"}, .in = "-", .out = "o", .modern = true, .as_tree = true},
      {.name = "the outline example",
       .args = {"page.html", "g/guide.txt", "-m", "-t", "-b", "https://docs.example.org/guide/", "-l"},
       .in = "page.html",
       .out = "g/guide.txt",
       .log = kDefaultLogName,
       .base = "https://docs.example.org/guide/",
       .modern = true,
       .as_tree = true},
  };
  for (const Accepted& c : cases) check_accepted(c);
}

// One option of a full command line, with the words it takes.
struct Group {
  // The flags say which option the words are, so that the expected line can be built next to the
  // arguments. A name for the log is not among the words; the test adds it after -l when the turn
  // calls for one.
  std::vector<const char*> words;
  bool m = false, b = false, t = false, l = false;
};

// Every subset of the options in every order, -l with and without a name.
TEST(ParnCommandLine, TakesOptionsInEveryOrder) {
  // The position in this list is the bit number in `subset`: -m is 0, -b is 1, -t is 2 and -l is
  // 3.
  const std::vector<Group> groups = {
      {{"-m"}, true}, {{"-b", "http://e.test/"}, false, true}, {{"-t"}, false, false, true}, {{"-l"}, false, false, false, true}};
  int lines = 0;
  // The first value stands for an -l without a name. It is recognised below by its address, not
  // its text, so it has to be this very constant.
  for (const char* log : {kDefaultLogName, "h.log"}) {
    // Each of the four low bits takes one option in or leaves it out: 5 is binary 0101 and picks
    // -m and -t, 0 is the line with the two names alone.
    for (unsigned subset = 0; subset < 16; ++subset) {
      std::vector<int> order;
      for (int g = 0; g < 4; ++g) {
        // Pushed in rising order, which next_permutation() needs to start from in order to visit
        // every order before it returns false. An empty order still gets one turn from the do
        // loop.
        if (subset & (1u << g)) order.push_back(g);
      }
      do {
        std::vector<const char*> args = {"page.htm", "out.txt"};
        // Starts as the line without options; the loop adds to it what each option should change,
        // whatever came before.
        Accepted want{.name = "in every order", .args = {}, .in = "page.htm", .out = "out.txt"};
        for (int g : order) {
          const Group& group = groups[g];
          args.insert(args.end(), group.words.begin(), group.words.end());
          // Has to follow its -l directly, since the parser takes the log's name only from the
          // next word.
          if (group.l && log != kDefaultLogName) args.push_back(log);
          if (group.l) want.log = log;
          if (group.b) want.base = "http://e.test/";
          // Each of the three options implies this, and it stays set once any of them was seen, so
          // the order cannot matter.
          want.modern = want.modern || group.m || group.b || group.t;
          want.as_tree = want.as_tree || group.t;
        }
        want.args = args;
        check_accepted(want);
        ++lines;
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
  // The orders of 0 to 4 options out of four are 1 + 4 + 12 + 24 + 24 = 65, and each is run with
  // and without a name for the log. The count guards against a loop that ends early and passes
  // with little checked.
  EXPECT_EQ(2 * 65, lines);
}

// Where a word refused is put into every place of a full command line in
// every order, each command line is refused for it, or for the -b it parts
// from its BASE.
TEST(ParnCommandLine, RefusesAWordInEveryPlace) {
  // Two expected refusals, because the place right after -l changes the reason for an unknown
  // option. For the other intruders both are the same.
  struct Intruder {
    const char* word;
    Refusal refusal;
    Refusal after_l;  // right after -l, where a log's name may stand
  };
  // The last three are already in the full line, so one of the two is always a second use. If the
  // intruder comes first, it is the original that gets refused, but the word has the same text, so
  // the expectation holds on either side.
  const Intruder intruders[] = {
      {"-x", Refusal::kNoSuchOption, Refusal::kNoSuchOptionAsLog},
      {"--help", Refusal::kNotAlone, Refusal::kNotAlone},
      {"-m", Refusal::kGivenTwice, Refusal::kGivenTwice},
      {"-t", Refusal::kGivenTwice, Refusal::kGivenTwice},
      {"-l", Refusal::kGivenTwice, Refusal::kGivenTwice},
  };
  // -l takes no name here: a name would be left over once -m or -t came
  // between it and -l.
  std::vector<std::vector<const char*>> groups = {{"-m"}, {"-b", "X"}, {"-t"}, {"-l"}};
  // next_permutation() covers every order only from the lowest one. Both functions compare the
  // vectors by the addresses of their words, not by the letters, which is enough for them to
  // agree.
  std::sort(groups.begin(), groups.end());
  int lines = 0;
  do {
    // Five words from four groups, as -b brings its X along; a group is moved as a whole, so only
    // the intruder can part them.
    std::vector<const char*> full;
    for (const auto& group : groups) full.insert(full.end(), group.begin(), group.end());
    for (const Intruder& intruder : intruders) {
      // Runs up to and including full.size(), so the intruder is also put after the last word: six
      // places for five words.
      for (std::size_t at = 0; at <= full.size(); ++at) {
        std::vector<const char*> args = {"page.htm", "out.txt"};
        // The intruder goes before full[at]; at 0 it stands right after the two names, which stay
        // in front so that no refusal of a name gets in the way.
        args.insert(args.end(), full.begin(), full.begin() + at);
        args.push_back(intruder.word);
        args.insert(args.end(), full.begin() + at, full.end());
        SCOPED_TRACE(joined(args));
        const CommandLine line = Args(args).parse();
        // The test of `at` comes first, since there is no word before full[0] to look at.
        const bool after_b = at > 0 && std::string(full[at - 1]) == "-b";
        const bool after_l = at > 0 && std::string(full[at - 1]) == "-l";
        // After -b the parser looks ahead and refuses the -b itself, before it would judge the
        // intruder. In "-m -b -m X" the result is kNoBase, not kGivenTwice.
        const Refusal want = after_b ? Refusal::kNoBase : after_l ? intruder.after_l : intruder.refusal;
        EXPECT_EQ(Action::kRefuse, line.action);
        // Cast so that a failure shows the number of the Refusal, which can be looked up in the
        // enum.
        EXPECT_EQ(static_cast<int>(want), static_cast<int>(line.refusal));
        // For a parted -b the word named is the option that lacks its BASE, not the word that
        // stands in its place.
        EXPECT_EQ(shown(after_b ? "-b" : intruder.word), shown(line.word));
        ++lines;
      }
    }
  } while (std::next_permutation(groups.begin(), groups.end()));
  // 24 orders of the four groups, 5 intruders and 6 places make 720 lines.
  EXPECT_EQ(24 * 5 * 6, lines);
}

// A command line refused, and all that is printed for it.
struct Refused {
  // A case fixes both halves of a refusal: what the parser reports in `refusal` and `word`, and
  // what print_refusal() makes of them in `output` and `errors`.
  const char* name;
  std::vector<const char*> args;
  Refusal refusal;
  const char* word;
  std::string output;  // on standard output, LF for CR LF
  std::string errors;  // on standard error, LF for CR LF
};

// Each Refusal but kNone has at least one case, so a new one should get a case here. Some cases
// fix which fault wins when a line has two: a word refused in the loop comes before an empty
// outfile, and a blank outfile before any fault of the log or of -t.
TEST(ParnCommandLine, RefusesWithUsageAndAReason) {
  const Refused cases[] = {
      {"no words", {}, Refusal::kNoNames, nullptr, kUsage, ""},
      {"one name",
       {"page.htm"},
       Refusal::kNoOutfile,
       "page.htm",
       kUsage,
       "parn: page.htm is the only name; name the URL list to write after it, or - for standard output\n"},
      {"an option alone",
       {"-m"},
       Refusal::kOptionAsName,
       "-m",
       kUsage,
       "parn: -m is an option, not a file name; a file named -m is ./-m\n"},
      {"an option as outfile",
       {"page.htm", "-m", "out.txt"},
       Refusal::kOptionAsName,
       "-m",
       kUsage,
       "parn: -m is an option, not a file name; a file named -m is ./-m\n"},
      {"options first",
       {"-l", "page.htm", "out.txt"},
       Refusal::kOptionAsName,
       "-l",
       kUsage,
       "parn: -l is an option, not a file name; a file named -l is ./-l\n"},
      {"-b as outfile",
       {"page.htm", "-b", "X"},
       Refusal::kOptionAsName,
       "-b",
       kUsage,
       "parn: -b is an option, not a file name; a file named -b is ./-b\n"},
      {"--help as outfile",
       {"page.htm", "--help"},
       Refusal::kOptionAsName,
       "--help",
       kUsage,
       "parn: --help is an option, not a file name; a file named --help is ./--help\n"},
      {"-h as infile",
       {"-h", "out.txt"},
       Refusal::kOptionAsName,
       "-h",
       kUsage,
       "parn: -h is an option, not a file name; a file named -h is ./-h\n"},
      {"--version twice",
       {"--version", "--version"},
       Refusal::kOptionAsName,
       "--version",
       kUsage,
       "parn: --version is an option, not a file name; a file named --version is ./--version\n"},
      {"sorv's option as a name",
       {"page.htm", "-ns", "out.txt"},
       Refusal::kNoSuchOptionAsName,
       "-ns",
       kUsage,
       "parn: -ns is not an option; a file named -ns is ./-ns\n"},
      {"-H alone", {"-H"}, Refusal::kNoSuchOptionAsName, "-H", kUsage, "parn: -H is not an option; a file named -H is ./-H\n"},
      {"-L",
       {"page.htm", "out.txt", "-L", "h.log"},
       Refusal::kNoSuchOption,
       "-L",
       kUsage,
       "parn: -L is not an option; the options are -m, -b BASE, -t and -l [filename]\n"},
      {"--foo after -m",
       {"page.htm", "out.txt", "-m", "--foo"},
       Refusal::kNoSuchOption,
       "--foo",
       kUsage,
       "parn: --foo is not an option; the options are -m, -b BASE, -t and -l [filename]\n"},
      {"--",
       {"page.htm", "out.txt", "--"},
       Refusal::kNoSuchOption,
       "--",
       kUsage,
       "parn: -- is not an option; the options are -m, -b BASE, -t and -l [filename]\n"},
      {"-x after -l",
       {"page.htm", "out.txt", "-l", "-x"},
       Refusal::kNoSuchOptionAsLog,
       "-x",
       kUsage,
       "parn: -x is not an option; a log file named -x is ./-x\n"},
      {"--help after the names",
       {"page.htm", "out.txt", "-m", "--help"},
       Refusal::kNotAlone,
       "--help",
       kUsage,
       "parn: --help takes no other words; run parn --help\n"},
      {"-h after -l",
       {"page.htm", "out.txt", "-l", "-h"},
       Refusal::kNotAlone,
       "-h",
       kUsage,
       "parn: -h takes no other words; run parn -h\n"},
      {"--version after the names",
       {"page.htm", "out.txt", "--version"},
       Refusal::kNotAlone,
       "--version",
       kUsage,
       "parn: --version takes no other words; run parn --version\n"},
      {"-m twice",
       {"page.htm", "out.txt", "-m", "-m"},
       Refusal::kGivenTwice,
       "-m",
       kUsage,
       "parn: -m is given twice; give each option once\n"},
      {"-t twice around -m",
       {"page.htm", "out.txt", "-t", "-m", "-t"},
       Refusal::kGivenTwice,
       "-t",
       kUsage,
       "parn: -t is given twice; give each option once\n"},
      {"-b twice",
       {"page.htm", "out.txt", "-b", "X", "-b", "Y"},
       Refusal::kGivenTwice,
       "-b",
       kUsage,
       "parn: -b is given twice; give each option once\n"},
      {"-l -l",
       {"page.htm", "out.txt", "-l", "-l"},
       Refusal::kGivenTwice,
       "-l",
       kUsage,
       "parn: -l is given twice; give each option once\n"},
      {"-l twice with names",
       {"page.htm", "out.txt", "-l", "a.log", "-m", "-l", "b.log"},
       Refusal::kGivenTwice,
       "-l",
       kUsage,
       "parn: -l is given twice; give each option once\n"},
      {"-b last",
       {"page.htm", "out.txt", "-m", "-b"},
       Refusal::kNoBase,
       "-b",
       kUsage,
       "parn: -b has no BASE after it; give the page's address, a URL or a local path\n"},
      {"-b before -t",
       {"page.htm", "out.txt", "-b", "-t"},
       Refusal::kNoBase,
       "-b",
       kUsage,
       "parn: -b has no BASE after it; give the page's address, a URL or a local path\n"},
      {"-b before an unknown option",
       {"page.htm", "out.txt", "-b", "-x"},
       Refusal::kNoBase,
       "-b",
       kUsage,
       "parn: -b has no BASE after it; give the page's address, a URL or a local path\n"},
      {"a third name",
       {"page.htm", "out.txt", "extra"},
       Refusal::kLeftOver,
       "extra",
       kUsage,
       "parn: extra is left over; after the two names only -b and -l take a word\n"},
      {"a name after -m",
       {"page.htm", "out.txt", "-m", "h.log"},
       Refusal::kLeftOver,
       "h.log",
       kUsage,
       "parn: h.log is left over; after the two names only -b and -l take a word\n"},
      {"a name after the log's",
       {"page.htm", "out.txt", "-l", "h.log", "ignored"},
       Refusal::kLeftOver,
       "ignored",
       kUsage,
       "parn: ignored is left over; after the two names only -b and -l take a word\n"},
      {"a name after BASE",
       {"page.htm", "out.txt", "-b", "X", "Y"},
       Refusal::kLeftOver,
       "Y",
       kUsage,
       "parn: Y is left over; after the two names only -b and -l take a word\n"},
      {"- left over",
       {"page.htm", "out.txt", "-"},
       Refusal::kLeftOver,
       "-",
       kUsage,
       "parn: - is left over; after the two names only -b and -l take a word\n"},
      // Standard output is the list's here, so the usage goes to standard
      // error with the rest.
      {"- as outfile and log",
       {"page.htm", "-", "-l", "-"},
       Refusal::kStandardOutputTwice,
       "-",
       "",
       kUsage + "parn: - is both outfile and the log; name a file for one of them\n"},
      {"-t with - as outfile",
       {"page.htm", "-", "-t"},
       Refusal::kTreeToStandardOutput,
       "-t",
       "",
       kUsage + "parn: -t needs outfile to be a file, not -; its folder files are named after it\n"},
      {"an unknown option with - as outfile",
       {"page.htm", "-", "-x"},
       Refusal::kNoSuchOption,
       "-x",
       "",
       kUsage + "parn: -x is not an option; the options are -m, -b BASE, -t and -l [filename]\n"},
      {"empty outfile",
       {"page.htm", ""},
       Refusal::kEmptyOutfile,
       nullptr,
       "file open error (out)\n",
       "parn: outfile is an empty name; name the URL list to write, or - for standard output\n"},
      {"blank outfile",
       {"page.htm", "   ", "-m"},
       Refusal::kBlankOutfile,
       "   ",
       "file open error (out)\n",
       "parn: outfile is only spaces; name the URL list to write, or - for standard output\n"},
      {"empty log",
       {"page.htm", "out.txt", "-l", ""},
       Refusal::kEmptyLog,
       nullptr,
       "file open error (log)\n",
       "parn: the log's name after -l is empty; name the log, or leave it out for include.log\n"},
      {"blank log",
       {"page.htm", "out.txt", "-l", " ", "-m"},
       Refusal::kBlankLog,
       " ",
       "file open error (log)\n",
       "parn: the log's name after -l is only spaces; name the log, or leave it out for include.log\n"},
      {"empty log with - as outfile",
       {"page.htm", "-", "-l", ""},
       Refusal::kEmptyLog,
       nullptr,
       "",
       "file open error (log)\nparn: the log's name after -l is empty; name the log, or leave it out for include.log\n"},
      {"empty outfile before empty log",
       {"page.htm", "", "-l", ""},
       Refusal::kEmptyOutfile,
       nullptr,
       "file open error (out)\n",
       "parn: outfile is an empty name; name the URL list to write, or - for standard output\n"},
      {"a word refused before an empty outfile",
       {"page.htm", "", "-x"},
       Refusal::kNoSuchOption,
       "-x",
       kUsage,
       "parn: -x is not an option; the options are -m, -b BASE, -t and -l [filename]\n"},
      {"a blank outfile before - as outfile with -t",
       {"page.htm", " ", "-t"},
       Refusal::kBlankOutfile,
       " ",
       "file open error (out)\n",
       "parn: outfile is only spaces; name the URL list to write, or - for standard output\n"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + joined(c.args));
    // Parsed in the parent and printed in the child. The child of fork() has a copy of the
    // parent's memory, so the pointers in `line` are still good there.
    const CommandLine line = Args(c.args).parse();
    EXPECT_EQ(Action::kRefuse, line.action);
    EXPECT_EQ(static_cast<int>(c.refusal), static_cast<int>(line.refusal));
    EXPECT_EQ(shown(c.word), shown(line.word));
    const Printed print = printed([&] { print_refusal(line); });
    // The expected text is written with LF and turned into CR LF here, as the streams put it out.
    // visible() is applied to both sides, so it does not change the outcome for equal texts.
    EXPECT_EQ(visible(crlf(c.output)), visible(print.output));
    EXPECT_EQ(visible(crlf(c.errors)), visible(print.errors));
  }
}

// Standard output and error as one file (2>&1): the usage, then the reason.
TEST(ParnCommandLine, RefusesWithTheUsageFirst) {
  // Two separate files cannot show which text was written first, so this case sends both streams
  // into one and fixes the order. The line is refused for its second -m, which gives a usage and a
  // reason to put in order.
  const CommandLine line = Args({"page.htm", "out.txt", "-m", "-m"}).parse();
  const Printed print = printed([&] { print_refusal(line); }, true);
  EXPECT_EQ(visible(crlf(kUsage + "parn: -m is given twice; give each option once\n")), visible(print.output));
}

// The word named is the one in the argument vector, and so are the names.
TEST(ParnCommandLine, PointsIntoTheArguments) {
  // A named object, because argv() is read again after the parse. The unknown -q comes last, so
  // the line is refused, yet the names, BASE and the log read before it must still be set.
  const Args given({"page.htm", "out.txt", "-b", "X", "-l", "h.log", "-q"});
  const CommandLine line = given.parse();
  // Both sides are plain pointers, so EXPECT_EQ compares addresses: a copy with the same text
  // would fail. The indexes count the program's name as 0, which puts X at 4, h.log at 6 and -q at
  // 7.
  EXPECT_EQ(given.argv()[1], line.in_name);
  EXPECT_EQ(given.argv()[2], line.out_name);
  EXPECT_EQ(given.argv()[4], line.base);
  EXPECT_EQ(given.argv()[6], line.log_name);
  EXPECT_EQ(given.argv()[7], line.word);
}

TEST(ParnCommandLine, HelpAndVersionStandAlone) {
  EXPECT_EQ(Action::kHelp, Args({"--help"}).parse().action);
  EXPECT_EQ(Action::kHelp, Args({"-h"}).parse().action);
  EXPECT_EQ(Action::kVersion, Args({"--version"}).parse().action);
  // Options are matched with their case, so this is an unknown option word where infile should
  // stand, and not a request for help.
  EXPECT_EQ(Action::kRefuse, Args({"--Help"}).parse().action);
}

// Looks for the parts that a reader needs, not for the whole text, so the descriptions can be
// reworded without a change here.
TEST(ParnCommandLine, HelpSaysEveryOptionAndWhereTheManualIs) {
  const Printed print = printed([] { print_help(); });
  EXPECT_EQ("", print.errors);
  const std::string& help = print.output;
  EXPECT_TRUE(help.starts_with("usage:\tparn infile outfile [-m] [-b BASE] [-t] [-l [filename]]\r\n")) << visible(help);
  // The line end and the two spaces in front tie each option to the start of its own line; a
  // mention inside another description does not count.
  for (const char* option : {"\r\n  -m ", "\r\n  -b BASE ", "\r\n  -t ", "\r\n  -l [filename] ",
                             "\r\n  -h, --help ", "\r\n  --version "}) {
    EXPECT_NE(std::string::npos, help.find(option)) << visible(option);
  }
  for (const char* example : {"\r\n  parn page.htm links.txt -m -b https://", "\r\n  sorv links.txt book.htm -ns\r\n",
                              "\r\n  mkdir tree && parn bookmarks.html tree/links.txt -t\r\n",
                              "\r\n  sorv tree/links.txt bookmarks-new.html -ns\r\n"}) {
    EXPECT_NE(std::string::npos, help.find(example)) << visible(example);
  }
  EXPECT_TRUE(help.ends_with("\r\nThe manual: man parn\r\n")) << visible(help);
  // Every line ends in CR LF and fits a terminal of 80 columns.
  for (std::size_t at = 0, end; at < help.size(); at = end + 2) {
    end = help.find("\r\n", at);
    // ASSERT and not EXPECT: going on with npos would wrap the step around to 1, and the loop
    // would start over without end.
    ASSERT_NE(std::string::npos, end);
    const std::string line = help.substr(at, end - at);
    // size() counts a tab as one column and a tab moves at most eight, so seven more for each
    // gives an upper bound. "usage:" and a tab count as 6 + 1 + 7 = 14, though they take 8
    // columns.
    EXPECT_LT(line.size() + 7 * std::count(line.begin(), line.end(), '\t'), 80u) << visible(line);
    // The search above stops only at CR LF, so an LF without its CR would still be inside the line
    // and is found here.
    EXPECT_EQ(std::string::npos, line.find('\n')) << visible(line);
  }
}

}  // namespace
}  // namespace parn
