#include "test_support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") +
                        "/bookmark_tools_XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(*this / name, bytes);
}

std::string TempDir::read(const std::string& name) const {
  return read_file(*this / name);
}

std::map<std::string, std::string> TempDir::files() const {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    found[fs::relative(entry.path(), path_).string()] =
        read_file(entry.path().string());
  }
  return found;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // TEST_PROGRAM_WRAPPER, a command such as "valgrind -q", runs in front of
  // the program when it is set.
  std::vector<std::string> wrapper;
  if (const char* words = std::getenv("TEST_PROGRAM_WRAPPER")) {
    std::istringstream split(words);
    for (std::string word; split >> word;) wrapper.push_back(word);
  }
  std::vector<char*> argv;
  for (std::string& word : wrapper) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  RunResult result;
  char chunk[65536];
  ssize_t got;
  while ((got = read(pipe_fds[0], chunk, sizeof chunk)) > 0) {
    result.output.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

std::string crlf(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

void check(const std::string& program, const Case& c) {
  TempDir dir;
  for (const auto& [name, bytes] : c.inputs) dir.write(name, bytes);
  RunResult result = run(program, c.args, dir.path());
  EXPECT_EQ(visible(crlf(c.output)), visible(result.output)) << c.name;
  EXPECT_EQ(c.status, result.status) << c.name;
  Files expected = c.inputs;
  for (const auto& [name, text] : c.written) expected[name] = crlf(text);
  Files found = dir.files();
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(visible(bytes), visible(found[name])) << c.name << ": " << name;
  }
  for (const auto& [name, bytes] : found) {
    EXPECT_TRUE(expected.count(name)) << c.name << ": unexpected file " << name;
  }
}

std::string visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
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
