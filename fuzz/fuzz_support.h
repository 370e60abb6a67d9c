// What the fuzz targets share: a private working directory, whole-file
// writes and reads, a failed property that stops the fuzzer, and the
// references of markup in parn -m's fields.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// Makes one fresh directory under $TMPDIR (or /tmp) the current one while the
// object lives, so that a run's relative names stay in it, and sends the
// programs' standard output to /dev/null. The fuzzer's own paths, relative to
// where it was started, work again once the object is gone.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    static const std::string path = make();
    if (chdir(path.c_str()) != 0) std::abort();
  }
  ~ScratchDirectory() {
    if (fchdir(home()) != 0) std::abort();
  }

 private:
  static int home() {
    static const int fd = open(".", O_RDONLY | O_DIRECTORY);
    return fd;
  }
  static std::string make() {
    home();
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/bookmark_fuzz_XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
    if (dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO) < 0) std::abort();
    return path;
  }
};

inline void write_file(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Reports a broken property and stops, so that libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// The five references that parn -m leaves in its fields, and what each
// stands for.
constexpr std::pair<std::string_view, char> kMarkupReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};

// Requires every "&" of `field` to begin one of them.
inline void require_markup_references(std::string_view field, const char* property) {
  for (std::size_t at = field.find('&'); at != field.npos; at = field.find('&', at + 1)) {
    bool found = false;
    for (const auto& [form, c] : kMarkupReferences) found = found || field.substr(at).starts_with(form);
    require(found, property);
  }
}

// `field` with those references read, as a URL's parser gets it.
inline std::string with_markup_references_read(std::string_view field) {
  std::string read;
  for (std::size_t at = 0; at < field.size(); ++at) {
    bool found = false;
    for (const auto& [form, c] : kMarkupReferences) {
      if (!found && field.substr(at).starts_with(form)) {
        read += c;
        at += form.size() - 1;
        found = true;
      }
    }
    if (!found) read += field[at];
  }
  return read;
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
