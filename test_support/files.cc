/*
 * Makes temporary directories that clean up after themselves and moves whole files in and out as
 * raw bytes. Entering the scratch directory relies on process-wide statics set up once, in order:
 * the starting directory is opened, the shared directory made and standard output silenced, before
 * the first chdir.
 */
#include "test_support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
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
  // The error_code form reports a failed removal without throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  fs::create_directories(fs::path(*this / name).parent_path());
  write_file(*this / name, bytes);
}

std::string TempDir::read(const std::string& name) const {
  return read_file(*this / name);
}

std::map<std::string, std::string> TempDir::files() const {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    // is_regular_file follows links, so a link to a file would pass without the first test.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    found[fs::relative(entry.path(), path_).string()] =
        read_file(entry.path().string());
  }
  return found;
}

namespace {

// The directory the process started in, opened before it first leaves it.
int home() {
  static const int fd = open(".", O_RDONLY | O_DIRECTORY);
  return fd;
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  // Must come before chdir: a first call made later would open the scratch directory as home.
  home();
  static const TempDir scratch;
  static const bool quiet = dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO) >= 0;
  if (!quiet || chdir(scratch.path().c_str()) != 0) std::abort();
}

ScratchDirectory::~ScratchDirectory() {
  if (fchdir(home()) != 0) std::abort();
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
  // An empty file sets failbit on bytes here, but str() still returns "".
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace test_support
