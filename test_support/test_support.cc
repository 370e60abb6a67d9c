/*
 * Runs a program in a child process, collects its output, errors and exit status or signal, and
 * compares them and the files left behind with what a test expects. A check fills a fresh
 * temporary directory, runs the program there, then compares; plain runs and shell scripts share
 * the same fork, exec and pipe-reading path. Expected text is written with bare line feeds and
 * turned into CRLF before comparison, and both sides are made printable so that a failure shows
 * control bytes.
 */
#include "test_support/test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

namespace {

RunResult run_argv(std::vector<std::string> words, const std::string& dir,
                   const std::vector<std::string>& env, const std::string& standard_input) {
  // A name is taken relative to `dir`; with none the child reads end of file at once instead of
  // waiting on the test's own input.
  const std::string input_path = standard_input.empty() ? "/dev/null" : dir + "/" + standard_input;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // putenv() keeps the pointer it is given, so the child needs writable strings that last until
  // execvp().
  std::vector<std::string> entries = env;

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int null_fd = open(input_path.c_str(), O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {null_fd, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    for (std::string& entry : entries) putenv(entry.data());
    // Comes after the input is opened, so a relative `dir` is not applied twice. _exit() keeps the
    // child from running the test process's exit handlers or flushing its copied stdio buffers.
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a write end, read() would never report end of file and the loop below
  // would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open_pipes = 2;
  char chunk[65536];
  // Both pipes are drained together: a child blocked on one full pipe while the parent waited on
  // the other would hang both.
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // poll() skips a negative descriptor, which is how a finished pipe is marked. A hangup
      // without data also gets through here, and read() then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const std::vector<std::string>& env,
              const std::string& standard_input) {
  // TEST_PROGRAM_WRAPPER, a command such as "valgrind -q", runs in front of
  // the program when it is set.
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("TEST_PROGRAM_WRAPPER")) {
    // Splits at white space only; quotes in the wrapper have no effect.
    std::istringstream split(wrapper);
    for (std::string word; split >> word;) words.push_back(word);
  }
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return run_argv(words, dir, env, standard_input);
}

RunResult run_shell(const std::string& script, const std::string& program,
                    const std::string& dir) {
  // The word after the script becomes its $0, so the script runs the program as "$0".
  return run_argv({"/bin/sh", "-c", script, program}, dir, {}, "");
}

std::string crlf(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// Puts the number in place of each "{}": count 2, line "<{}>" and first 9 give "<9><10>". No line
// end is added, so `line` must bring its own.
std::string numbered_lines(int count, std::string_view line, int first) {
  std::string lines;
  for (int number = first; number < first + count; ++number) {
    const std::string digits = std::to_string(number);
    std::size_t from = 0;
    for (std::size_t at; (at = line.find("{}", from)) != line.npos; from = at + 2) {
      lines.append(line.substr(from, at - from)).append(digits);
    }
    lines.append(line.substr(from));
  }
  return lines;
}

std::string repeated(std::string_view piece, int count) {
  std::string pieces;
  for (int i = 0; i < count; ++i) pieces.append(piece);
  return pieces;
}

void check(const std::string& program, const Case& c) {
  TempDir dir;
  for (const auto& [name, bytes] : c.inputs) dir.write(name, bytes);
  for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
  RunResult result = run(program, c.args, dir.path(), {}, c.standard_input);
  EXPECT_EQ(visible(crlf(c.output)), visible(result.output)) << c.name;
  EXPECT_EQ(visible(crlf(c.errors)), visible(result.errors)) << c.name;
  EXPECT_EQ(c.status, result.status) << c.name;
  // Inputs must survive byte for byte unless removed or rewritten; a name in both `removed` and
  // `written` is expected to exist.
  Files expected = c.inputs;
  for (const std::string& name : c.removed) expected.erase(name);
  for (const auto& [name, text] : c.written) expected[name] = crlf(text);
  Files found = dir.files();
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(found.count(name)) << c.name << ": " << name << " is missing";
    // For a missing file, found[name] adds an empty entry; its name is in `expected`, so the next
    // loop does not report it as unexpected.
    EXPECT_EQ(visible(bytes), visible(found[name])) << c.name << ": " << name;
  }
  for (const auto& [name, bytes] : found) {
    EXPECT_TRUE(expected.count(name)) << c.name << ": unexpected file " << name;
  }
}

std::vector<std::string> new_output_files(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : dir.files()) {
    if (name.find(".tmp.") != std::string::npos) found.push_back(name);
  }
  return found;
}

std::string visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      // The real line feed after the visible one keeps the text in lines, so a failed comparison
      // can be read line by line.
      shown += "\\n\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace test_support
