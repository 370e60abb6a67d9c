#include "text_stream/same_file.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "text_stream/output_file_internal.h"
#include "text_stream/stream_internal.h"

namespace dos {

namespace {

// What a look at a name tells: the file exists, it does not, or the look
// failed otherwise (a loop of links, a name too long, no permission).
enum class Found { kFile, kNothing, kUnknown };

Found look_up(const char* name, struct stat* st) {
  if (::stat(name, st) == 0) return Found::kFile;
  return errno == ENOENT || errno == ENOTDIR ? Found::kNothing : Found::kUnknown;
}

// Looks up the directory that holds the entry `path`, and finds the entry's
// own name.
Found parent_of(const char* path, struct stat* directory, const char** leaf) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    *leaf = path;
    return look_up(".", directory);
  }
  *leaf = slash + 1;
  char parent[output_file::kPathSize];
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(parent, path, length);
  parent[length] = '\0';
  return look_up(parent, directory);
}

bool same_open_file(const struct stat& a, const struct stat& b) {
  return same_inode(a, b) && !S_ISCHR(a.st_mode);
}

// same_file() when either name is "-", which is compared by what standard
// input and output are (a pipe, a terminal, a file): "-" and "-" are the
// same when standard input is standard output's file; "-" and a name when
// the name's file is either.
bool same_standard_file(const char* first, const char* second) {
  struct stat in;
  struct stat out;
  const bool have_in = ::fstat(STDIN_FILENO, &in) == 0;
  const bool have_out = ::fstat(STDOUT_FILENO, &out) == 0;
  if (names_standard_stream(first) && names_standard_stream(second)) {
    return have_in && have_out && same_open_file(in, out);
  }
  const char* name = skip_spaces(names_standard_stream(first) ? second : first);
  if (*name == '\0') return false;
  struct stat file;
  switch (look_up(name, &file)) {
    case Found::kUnknown:
      return true;
    case Found::kNothing:
      return false;
    case Found::kFile:
      break;
  }
  return (have_in && same_open_file(file, in)) || (have_out && same_open_file(file, out));
}

}  // namespace

bool same_file(const char* first, const char* second) {
  if (names_standard_stream(first) || names_standard_stream(second)) {
    return same_standard_file(first, second);
  }
  first = skip_spaces(first);
  second = skip_spaces(second);
  if (*first == '\0' || *second == '\0') return false;
  struct stat a;
  struct stat b;
  const Found a_found = look_up(first, &a);
  const Found b_found = look_up(second, &b);
  // What cannot be told counts as a clash: a refusal loses nothing.
  if (a_found == Found::kUnknown || b_found == Found::kUnknown) return true;
  if (a_found == Found::kFile || b_found == Found::kFile) {
    return a_found == b_found && same_open_file(a, b);
  }
  char a_path[output_file::kPathSize];
  char b_path[output_file::kPathSize];
  if (!output_file::final_entry(first, a_path) || !output_file::final_entry(second, b_path)) {
    return true;
  }
  const char* a_leaf;
  const char* b_leaf;
  const Found a_parent = parent_of(a_path, &a, &a_leaf);
  const Found b_parent = parent_of(b_path, &b, &b_leaf);
  if (a_parent == Found::kUnknown || b_parent == Found::kUnknown) return true;
  // Where there is no directory, nothing can be created.
  return a_parent == Found::kFile && b_parent == Found::kFile && same_inode(a, b) &&
         std::strcmp(a_leaf, b_leaf) == 0;
}

}  // namespace dos
