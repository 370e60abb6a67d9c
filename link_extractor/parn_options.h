// The command line of the link extractor: what it asks for, read before any
// file is opened, and the words it prints when the line is refused or help
// is asked for.
//
//   parn infile outfile [-m] [-b BASE] [-t] [-l [filename]]
//   parn --help | -h | --version
//
// The two names come first, then the options in any order, each at most
// once. -b and -t imply -m. After -l, a word that is not an option word is
// the log's name; an option word is that option, and the log keeps its
// default name. An option word is any word that begins with '-' other than
// "-" itself, which stands for standard input or output; a file whose name
// begins with '-' is written ./-m. Every word is used or refused.
#ifndef LINK_EXTRACTOR_PARN_OPTIONS_H_
#define LINK_EXTRACTOR_PARN_OPTIONS_H_

namespace parn {

// The heading log's name when -l is given without one.
constexpr char kDefaultLogName[] = "include.log";

// What the command line asks the run to do.
enum class Action : unsigned char {
  kRun,      // extract infile into outfile
  kHelp,     // --help or -h alone: print_help(), status 0
  kVersion,  // --version alone: the version line, status 0
  kRefuse,   // print_refusal(), status 255, no file touched
};

// Why a command line is refused; `word` in CommandLine is the word named.
enum class Refusal : unsigned char {
  kNone,
  kNoNames,             // no word at all; word is null
  kNoOutfile,           // one name only; word is it
  kOptionAsName,        // an option word of parn where infile or outfile stands
  kNoSuchOptionAsName,  // another option word there
  kNoSuchOption,        // an option word parn does not have, after the names
  kNoSuchOptionAsLog,   // the same right after -l, where a log's name may stand
  kNotAlone,            // --help, -h or --version with other words
  kGivenTwice,          // an option given a second time; word is the second
  kNoBase,              // -b last or before an option word; word is "-b"
  kLeftOver,            // a word that is no option and that no option takes
  kEmptyOutfile,        // outfile is ""; word is null
  kBlankOutfile,        // outfile is spaces only; word is it
  kEmptyLog,            // the log's name after -l is ""; word is null
  kBlankLog,            // the log's name is spaces only; word is it
  kStandardOutputTwice, // "-" as outfile and as the log; word is "-"
  kTreeToStandardOutput,  // -t with "-" as outfile; word is "-t"
};

// A command line as read: pointers into the argument vector, which must stay
// live while they are used, and flags. For a refused line, the names read
// before the refused word are set, and the rest are null or false.
struct CommandLine {
  Action action = Action::kRefuse;
  const char* in_name = nullptr;   // infile, "-" for standard input
  const char* out_name = nullptr;  // outfile, "-" for standard output
  const char* log_name = nullptr;  // null without -l, kDefaultLogName for -l alone
  const char* base = nullptr;      // BASE of -b, or null
  bool modern = false;             // -m, or -b or -t, which imply it
  bool as_tree = false;            // -t
  Refusal refusal = Refusal::kNone;
  const char* word = nullptr;      // the word refused, or null
};

// Reads argv[1] to argv[argc - 1] (argv[0] is the program's name). Opens,
// reads and prints nothing. An empty or blank outfile or log name is
// refused here, so that the run refuses it before any file is read or
// written.
CommandLine parse_command_line(int argc, const char* const* argv);

// Prints the refusal of `line` as the run does before it opens any file:
// first, with the messages kept out of the files the line names (as the run
// keeps them), the usage on the messages stream, or for an empty or blank
// name the message of a name that cannot be opened ("file open error
// (out)"); then one line on standard error, "parn: WORD ...; ...", that
// says what is wrong and what to write instead (none for no word at all).
// `line.action` must be kRefuse.
void print_refusal(const CommandLine& line);

// Prints the usage on the messages stream: after fewer than two names, any
// refused word, and in print_refusal().
void print_usage();

// Prints --help's text on the messages stream: the synopsis, what parn does,
// each option on a line, two worked examples and where the manual is.
void print_help();

}  // namespace parn

#endif  // LINK_EXTRACTOR_PARN_OPTIONS_H_
