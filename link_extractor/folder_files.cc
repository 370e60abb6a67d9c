#include "link_extractor/folder_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link_extractor/failures.h"
#include "link_extractor/list_lines.h"
#include "text_stream/console.h"
#include "text_stream/same_file.h"
#include "util/decimal.h"

namespace parn {

namespace {

// A file name's directory (up to its last "/", kept) and the rest.
std::string_view directory_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return {name.data(), slash == name.npos ? 0 : slash + 1};
}

// True when `name`, in an include line, opens the file it names: it holds no
// byte that breaks the line, and no space begins it, which opening skips.
bool includes_as_written(std::string_view name) {
  if (name.empty() || name.front() == ' ') return false;
  for (const char c : name) {
    if (breaks_line(c)) return false;
  }
  return true;
}

}  // namespace

bool FolderFiles::name(const Names& names) {
  names_ = names;
  // Opening skips the spaces before a name, so the folder files sit beside
  // the file opened.
  std::string_view top = names.top;
  top.remove_prefix(std::min(top.find_first_not_of(' '), top.size()));
  directory_ = directory_of(top);
  std::string_view base = top;
  base.remove_prefix(directory_.size());
  // A dot that begins the name starts no extension.
  const std::size_t dot = base.rfind('.');
  const std::size_t stem = dot == base.npos || dot == 0 ? base.size() : dot;
  stem_ = {base.data(), stem};
  extension_ = {base.data() + stem, base.size() - stem};
  if (!includes_as_written(base) || !make_path(1)) {
    dos::write_format(dos::messages(), "%s: no name for folder files\n", {names.top});
    say_why(names.top,
            "its folder files cannot be named after it in an include line (a TAB, CR, LF or Ctrl-Z in "
            "the name, a space at its start, or a name too long); name the output otherwise");
    return false;
  }
  return true;
}

// Names the file of folder `number` in path_ and include_name_; false when
// the path does not fit.
bool FolderFiles::make_path(int number) {
  char digits[util::kDecimalRoom];
  char* const digits_end = digits + sizeof digits;
  const char* const first = util::decimal_before(digits_end, number);
  const std::string_view decimal(first, static_cast<std::size_t>(digits_end - first));
  const std::size_t size = directory_.size() + stem_.size() + 1 + decimal.size() + extension_.size();
  if (size >= sizeof path_) return false;
  char* to = path_;
  const auto put = [&](std::string_view part) {
    std::memcpy(to, part.data(), part.size());
    to += part.size();
  };
  put(directory_);
  put(stem_);
  *to++ = '-';
  put(decimal);
  put(extension_);
  *to = '\0';
  include_name_ = std::string_view(path_ + directory_.size(), size - directory_.size());
  return true;
}

void FolderFiles::fail(const dos::Format& message, const char* why, int error) {
  if (!failed_) {
    dos::write_format(dos::messages(), message, {path_});
    say_why(path_, why, error);
  }
  failed_ = true;
}

dos::Stream* FolderFiles::open(int number, std::string_view name, dos::Stream* parent, dos::Stream* log,
                               std::string_view attributes) {
  if (failed_) return nullptr;
  if (!make_path(number)) {
    fail("%s: file open error\n", nullptr, ENAMETOOLONG);
    return nullptr;
  }
  dos::keep_messages_out_of(path_, dos::Use::kWrite);
  // The page, the output and the log stay as they are.
  const struct {
    const char* name;
    const char* why;
  } others[] = {{names_.page, "the folder file is the page; name the output otherwise"},
                {names_.top, "the folder file is the output; name the output otherwise"},
                {names_.log, "the folder file is the log; name another log"}};
  for (const auto& other : others) {
    if (other.name && dos::same_file(path_, other.name)) {
      fail("%s: bad file name\n", other.why);
      return nullptr;
    }
  }
  write_folder_line(parent, log, name, include_name_, attributes);
  dos::Stream* const list = dos::open_write(path_);
  if (!list) fail("%s: file open error\n", nullptr, dos::last_error());
  return list;
}

void FolderFiles::close(dos::Stream* list, int number) {
  if (failed_) {
    dos::discard(list);
    return;
  }
  const int kept = dos::keep(list);
  if (kept != 0) make_path(number);
  if (kept == dos::kTooManyKept) {
    fail("%s: too many folder files\n", "the tree has more folders than one run can keep, about 25,000");
  }
  if (kept != 0) fail("%s: file write error\n", nullptr, dos::last_error());
}

}  // namespace parn
