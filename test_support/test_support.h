// Helpers for tests that work on real files: running a built program in a
// temporary directory (test_support/files.h) and checking all it leaves, and
// the texts the tests build and show.
#ifndef TEST_SUPPORT_TEST_SUPPORT_H_
#define TEST_SUPPORT_TEST_SUPPORT_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/files.h"

namespace test_support {

struct RunResult {
  int status = -1;       // exit status, or -1 when the program did not exit
  std::string output;    // all it wrote to standard output
  std::string errors;    // all it wrote to standard error
  int signal = 0;        // the signal that ended it, if one did
};

// Runs `program` with `args` in directory `dir`, standard input from the
// file `standard_input` in `dir` (or /dev/null when it is empty), with the
// "NAME=value" entries of `env` added to its environment, and waits for it.
// When TEST_PROGRAM_WRAPPER is set, its words (for instance "valgrind -q
// --error-exitcode=99") come before the program.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const std::vector<std::string>& env = {},
              const std::string& standard_input = "");

// Runs the shell command `script` in `dir` with `program` as "$0", as a
// user types it: `"$0" list.txt book.htm >&-`. No wrapper is used.
RunResult run_shell(const std::string& script, const std::string& program,
                    const std::string& dir);

// Text as the programs write it: each "\n" as CR LF.
std::string crlf(const std::string& text);

// `count` lines made of `line`, each "{}" in it the line's number, counted
// from `first`: numbered_lines(2, "L{}\tl{}.htm\n", 1) is
// "L1\tl1.htm\nL2\tl2.htm\n".
std::string numbered_lines(int count, std::string_view line, int first = 0);

// `piece` `count` times over.
std::string repeated(std::string_view piece, int count);

using Files = std::map<std::string, std::string>;

// One run of a program in a fresh directory, and all it should leave.
struct Case {
  const char* name;
  Files inputs;                   // written before the run, byte for byte
  std::vector<std::string> args;
  std::string output;             // expected standard output, LF for CR LF
  Files written = {};             // expected new or changed files, LF for CR LF
  int status;
  std::string errors = "";        // expected standard error, LF for CR LF
  Files links = {};               // symbolic links made before the run: name, target
  std::string standard_input = "";  // an input read as standard input, "" for none
  std::vector<std::string> removed = {};  // inputs the run is to remove
};

// Runs the case and checks, byte for byte, standard output and error, the
// exit status and every file in the directory afterwards: the inputs unchanged
// but those removed, the written files as expected, and no other file.
void check(const std::string& program, const Case& c);

// The files below `dir` that a program writes before it puts an output in
// place ("book.htm.tmp.Xa81cQ"): a run that ended leaves none but after
// SIGKILL.
std::vector<std::string> new_output_files(const TempDir& dir);

// Shows bytes readably in a failure message: CR as \r, LF as \n plus a line
// break, other control bytes as \xHH.
std::string visible(const std::string& bytes);

}  // namespace test_support

#endif  // TEST_SUPPORT_TEST_SUPPORT_H_
