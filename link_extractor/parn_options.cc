/*
 * Turns the words of a command line into a CommandLine and prints what a refused line or a request
 * for help calls for. parse_command_line() walks argv once from left to right and stops at the
 * first word it cannot place; a line whose words are all in order goes on to check_names(), the
 * one place that sets kRun. print_refusal() takes the parsed line and turns its refusal and word
 * into text on the messages and warnings streams. The parser keeps nothing between calls, and its
 * results point into argv or at constants.
 */
#include "link_extractor/parn_options.h"

#include <cstring>

#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace parn {

namespace {

// Compares whole words, case included: "-M" is not "-m", and "-mt" is not "-m" with "-t".
bool is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

// Any word that begins with '-' but "-", which names a standard stream.
bool is_option_word(const char* word) { return word[0] == '-' && word[1] != '\0'; }

bool is_help(const char* word) { return is(word, "--help") || is(word, "-h"); }

// These count only as the sole word. Elsewhere they are still known, so "page.htm out.txt -h"
// gives kNotAlone, not kNoSuchOption.
bool is_alone_option(const char* word) { return is_help(word) || is(word, "--version"); }

// Chooses only between two refusals for a word where a name belongs: "page.htm -m" is
// kOptionAsName, "page.htm -ns" is kNoSuchOptionAsName. An option added to the loop of
// parse_command_line() has to be added here too.
bool is_option_of_parn(const char* word) {
  return is(word, "-m") || is(word, "-b") || is(word, "-t") || is(word, "-l") || is_alone_option(word);
}

// A name that opening would find empty: it skips the spaces before a name.
bool is_blank(const char* name) { return name[0] != '\0' && name[std::strspn(name, " ")] == '\0'; }

// Works on a copy and leaves the names read so far in it, since print_refusal() needs them to keep
// the messages out of those files.
CommandLine refused(CommandLine line, Refusal why, const char* word) {
  line.action = Action::kRefuse;
  line.refusal = why;
  line.word = word;
  return line;
}

// The refusals of names that could not be opened, found once the words
// themselves are in order.
CommandLine check_names(CommandLine line) {
  // The order of the checks decides which fault is reported when several apply: an empty outfile
  // comes before an empty log. Both names are set by the time this runs, so out_name is not null;
  // infile is not checked, and an empty one passes.
  if (line.out_name[0] == '\0') return refused(line, Refusal::kEmptyOutfile, nullptr);
  if (is_blank(line.out_name)) return refused(line, Refusal::kBlankOutfile, line.out_name);
  // log_name is null without -l, so each look at its characters has to be guarded.
  if (line.log_name && line.log_name[0] == '\0') return refused(line, Refusal::kEmptyLog, nullptr);
  if (line.log_name && is_blank(line.log_name)) return refused(line, Refusal::kBlankLog, line.log_name);
  const bool out_standard = is(line.out_name, dos::kStandardStream);
  // Only outfile and the log are compared. An infile of "-" is another stream, so "- o -l -" is
  // accepted.
  if (out_standard && line.log_name && is(line.log_name, dos::kStandardStream)) {
    return refused(line, Refusal::kStandardOutputTwice, dos::kStandardStream);
  }
  // A tree's folder files are named after the output, so it needs a name.
  if (out_standard && line.as_tree) return refused(line, Refusal::kTreeToStandardOutput, "-t");
  line.action = Action::kRun;
  return line;
}

void say(const char* message) { dos::write_text(dos::messages(), message); }

}  // namespace

// The result starts as kRefuse, so only a branch that sets another action lets the program go on.
CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  // Exactly one word after the program's name. "-h out.txt" skips this and is refused below as an
  // option where infile should be.
  if (argc == 2 && is_help(argv[1])) {
    line.action = Action::kHelp;
    return line;
  }
  if (argc == 2 && is(argv[1], "--version")) {
    line.action = Action::kVersion;
    return line;
  }
  // Also covers an argc of 0, and from here on argv[1] can be read.
  if (argc < 2) return refused(line, Refusal::kNoNames, nullptr);
  for (int at = 1; at <= 2; ++at) {
    // True only in the second turn, since argc is at least 2 here: with "parn page.htm" argc is 2,
    // and argv[1] is the only name.
    if (at == argc) return refused(line, Refusal::kNoOutfile, argv[1]);
    const char* name = argv[at];
    if (is_option_word(name)) {
      return refused(line, is_option_of_parn(name) ? Refusal::kOptionAsName : Refusal::kNoSuchOptionAsName,
                     name);
    }
    (at == 1 ? line.in_name : line.out_name) = name;
  }
  // Kept apart from line.modern, which -b and -t set as well: with one flag for both, "-b X -m"
  // would look like a second -m.
  bool given_m = false;
  bool given_b = false;
  bool given_t = false;
  // True for the word right after an -l that took no name yet.
  bool after_l = false;
  for (int at = 3; at < argc; ++at) {
    const char* word = argv[at];
    // The chance to name the log lasts for one word. In "-l -m h.log" the -m uses it up, and h.log
    // is refused as kLeftOver.
    const bool log_may_stand = after_l;
    after_l = false;
    if (!is_option_word(word)) {
      if (!log_may_stand) return refused(line, Refusal::kLeftOver, word);
      line.log_name = word;
      continue;
    }
    if (is(word, "-l")) {
      // log_name doubles as the mark that -l was seen. It gets the default at once, so a second -l
      // is found whether or not the first took a name.
      if (line.log_name) return refused(line, Refusal::kGivenTwice, word);
      line.log_name = kDefaultLogName;
      after_l = true;
      continue;
    }
    // Picks the flag of the option, so that the check for a second use is written once; null means
    // that the word is none of these three.
    bool* const given = is(word, "-m") ? &given_m : is(word, "-b") ? &given_b : is(word, "-t") ? &given_t : nullptr;
    if (!given) {
      // Asked before log_may_stand, so that "-l -h" gives kNotAlone and not kNoSuchOptionAsLog.
      if (is_alone_option(word)) return refused(line, Refusal::kNotAlone, word);
      return refused(line, log_may_stand ? Refusal::kNoSuchOptionAsLog : Refusal::kNoSuchOption, word);
    }
    if (*given) return refused(line, Refusal::kGivenTwice, word);
    *given = true;
    if (given == &given_b) {
      // BASE may be "-" or any other name, but no option word.
      if (at + 1 == argc || is_option_word(argv[at + 1])) return refused(line, Refusal::kNoBase, word);
      // Steps over BASE so that the loop does not take it for a left over word. The check above
      // keeps the index below argc; an empty BASE passes it, as it does not begin with '-'.
      line.base = argv[++at];
    }
  }
  // Set only after the loop, so a line refused inside it leaves both flags false.
  line.modern = given_m || given_b || given_t;
  line.as_tree = given_t;
  return check_names(line);
}

void print_usage() {
  say("usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]\n"
      "\tparn --help | --version\n");
}

// Two switches on the same refusal: the first chooses the text for the messages stream, the second
// the reason for the warnings stream.
void print_refusal(const CommandLine& line) {
  // No message may go into a file of the run, not even one shown before
  // that file is opened.
  if (line.in_name) dos::keep_messages_out_of(line.in_name, dos::Use::kRead);
  // With an outfile of "-", this sends the usage to standard error. The names may be null, as an
  // early refusal can come before they are read.
  if (line.out_name) dos::keep_messages_out_of(line.out_name, dos::Use::kWrite);
  if (line.log_name) dos::keep_messages_out_of(line.log_name, dos::Use::kWrite);
  switch (line.refusal) {
    case Refusal::kEmptyOutfile:
    case Refusal::kBlankOutfile:
      say("file open error (out)\n");
      break;
    case Refusal::kEmptyLog:
    case Refusal::kBlankLog:
      say("file open error (log)\n");
      break;
    // A new Refusal gets the usage from here, but no reason until it has a case in the second
    // switch.
    default:
      print_usage();
      break;
  }
  // Null for kNoNames, kEmptyOutfile and kEmptyLog, whose cases below do not format it.
  const char* word = line.word;
  // Taken after the messages so far, which it shows first.
  dos::Stream* errors = dos::warnings();
  switch (line.refusal) {
    case Refusal::kNone:
    case Refusal::kNoNames:
      break;
    case Refusal::kNoOutfile:
      dos::write_format(errors, "parn: %s is the only name; name the URL list to write after it, or - for standard output\n",
                        {word});
      break;
    case Refusal::kOptionAsName:
      dos::write_format(errors, "parn: %s is an option, not a file name; a file named %s is ./%s\n",
                        {word, word, word});
      break;
    case Refusal::kNoSuchOptionAsName:
      dos::write_format(errors, "parn: %s is not an option; a file named %s is ./%s\n", {word, word, word});
      break;
    case Refusal::kNoSuchOption:
      dos::write_format(errors, "parn: %s is not an option; the options are -m, -b BASE, -t and -l [filename]\n",
                        {word});
      break;
    case Refusal::kNoSuchOptionAsLog:
      dos::write_format(errors, "parn: %s is not an option; a log file named %s is ./%s\n", {word, word, word});
      break;
    case Refusal::kNotAlone:
      dos::write_format(errors, "parn: %s takes no other words; run parn %s\n", {word, word});
      break;
    case Refusal::kGivenTwice:
      dos::write_format(errors, "parn: %s is given twice; give each option once\n", {word});
      break;
    case Refusal::kNoBase:
      dos::write_format(errors, "parn: %s has no BASE after it; give the page's address, a URL or a local path\n",
                        {word});
      break;
    case Refusal::kLeftOver:
      dos::write_format(errors, "parn: %s is left over; after the two names only -b and -l take a word\n", {word});
      break;
    case Refusal::kEmptyOutfile:
      dos::write_text(errors, "parn: outfile is an empty name; name the URL list to write, or - for standard output\n");
      break;
    case Refusal::kBlankOutfile:
      dos::write_text(errors, "parn: outfile is only spaces; name the URL list to write, or - for standard output\n");
      break;
    case Refusal::kEmptyLog:
      dos::write_text(errors, "parn: the log's name after -l is empty; name the log, or leave it out for include.log\n");
      break;
    case Refusal::kBlankLog:
      dos::write_text(errors, "parn: the log's name after -l is only spaces; name the log, or leave it out for include.log\n");
      break;
    case Refusal::kStandardOutputTwice:
      dos::write_format(errors, "parn: %s is both outfile and the log; name a file for one of them\n", {word});
      break;
    case Refusal::kTreeToStandardOutput:
      dos::write_format(errors, "parn: %s needs outfile to be a file, not -; its folder files are named after it\n",
                        {word});
      break;
  }
}

// The tests look for each option and example at the start of a line and hold every line under 80
// columns, so a change of layout here can fail them.
void print_help() {
  say("usage:\tparn infile outfile [-m] [-b BASE] [-t] [-l [filename]]\n"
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
      "The manual: man parn\n");
}

}  // namespace parn
