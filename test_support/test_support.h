// Helpers for tests that work on real files: a temporary directory, whole-file
// reads and writes, and running a built program inside such a directory.
#ifndef TEST_SUPPORT_TEST_SUPPORT_H_
#define TEST_SUPPORT_TEST_SUPPORT_H_

#include <map>
#include <string>
#include <vector>

namespace test_support {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

  // Writes the file `name`, and the directories its name holds.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  // Every regular file below the directory, by its name relative to it, with
  // its bytes. Symbolic links and directories are left out.
  std::map<std::string, std::string> files() const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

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

using Files = std::map<std::string, std::string>;

// One run of a program in a fresh directory, and all it should leave.
struct Case {
  const char* name;
  Files inputs;                   // written before the run, byte for byte
  std::vector<std::string> args;
  std::string output;             // expected standard output, LF for CR LF
  Files written;                  // expected new or changed files, LF for CR LF
  int status;
  std::string errors = "";        // expected standard error, LF for CR LF
  Files links = {};               // symbolic links made before the run: name, target
  std::string standard_input = "";  // an input read as standard input, "" for none
};

// Runs the case and checks, byte for byte, standard output and error, the
// exit status and every file in the directory afterwards: the inputs unchanged, the
// written files as expected, and no other file.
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
