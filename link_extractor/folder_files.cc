#include "link_extractor/folder_files.h"

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link_extractor/failures.h"
#include "link_extractor/html/views.h"
#include "link_extractor/list_lines.h"
#include "text_stream/console.h"
#include "text_stream/same_file.h"
#include "url_list/url_list_format.h"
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

// The journal's name is the output's, cut to leave room in a directory
// entry's 255 bytes, and this mark.
constexpr char kJournalMark[] = ".tmp.cleanup";
constexpr std::size_t kMaxJournalBase = 200;

// How often a run takes the journal again when the one it locked was
// removed by the run it waited for.
constexpr int kJournalTries = 8;

// The numbers a tree's files may have, as sets of bits: room for the
// largest tree in place and the largest new one beside it.
constexpr int kNumbers = 1 << 17;
static_assert(kNumbers > 2 * kMaxFolders);
using Numbers = std::uint64_t[kNumbers / 64];

bool has(const Numbers& set, int number) { return set[number / 64] >> (number % 64) & 1; }
void add(Numbers& set, int number) { set[number / 64] |= std::uint64_t{1} << (number % 64); }
void take_out(Numbers& set, int number) { set[number / 64] &= ~(std::uint64_t{1} << (number % 64)); }

// Calls `act(number)` for each number of `set`, in order.
template <typename Act>
void for_each(const Numbers& set, Act act) {
  for (int word = 0; word < kNumbers / 64; ++word) {
    for (std::uint64_t bits = set[word]; bits != 0; bits &= bits - 1) act(word * 64 + __builtin_ctzll(bits));
  }
}

// The run's tree, where the signal handler too can reach it: the output's
// name cut where a folder's number goes (its directory and stem, and what
// follows them: "links" and ".txt" in "dir/links.txt"), the numbers of the
// tree in place and of the files the run made, and the journal.
struct Tree {
  std::string_view base;  // the output's name, its directory left out
  std::string_view directory;
  std::string_view stem;
  std::string_view extension;
  Numbers in_place;
  Numbers made;
  Numbers unread;  // numbers reached whose files are still to be read
  char journal[PATH_MAX];
  int journal_fd = -1;
  // The journal holds this run's names alone: none of a run killed before
  // that are still to be acted on, which a signal must leave to the next.
  volatile bool journal_ours = false;
  char removed[PATH_MAX];  // the path of a file being removed
};
Tree tree;

// Writes the path of folder file `number` to `to`, which holds PATH_MAX
// bytes, and returns its length: 0 when it does not fit. Safe in a signal
// handler.
std::size_t folder_path(int number, char* to) {
  char digits[util::kDecimalRoom];
  char* const digits_end = digits + sizeof digits;
  const char* const first = util::decimal_before(digits_end, number);
  const std::string_view decimal(first, static_cast<std::size_t>(digits_end - first));
  const std::size_t size = tree.directory.size() + tree.stem.size() + 1 + decimal.size() + tree.extension.size();
  if (size >= PATH_MAX) return 0;
  char* at = to;
  for (const std::string_view part : {tree.directory, tree.stem, std::string_view("-"), decimal, tree.extension}) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  *at = '\0';
  return size;
}

// The number of the folder file that an include line's `name` opens (as the
// output's directory holds it), 0 when it names none.
int folder_number(std::string_view name) {
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  if (!name.starts_with(tree.stem) || !name.ends_with(tree.extension) ||
      name.size() < tree.stem.size() + 2 + tree.extension.size() || name[tree.stem.size()] != '-') {
    return 0;
  }
  const std::string_view digits =
      slice(name, tree.stem.size() + 1, name.size() - tree.stem.size() - 1 - tree.extension.size());
  if (digits.front() == '0' || digits.size() > 6) return 0;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number < kNumbers ? number : 0;
}

// True when `name` is that of a new file of the top list beside it, as
// the stream layer makes it: the output's name, cut to fit, ".tmp." and
// six letters or digits.
bool is_new_top(std::string_view name) {
  constexpr std::string_view kMark = ".tmp.";
  constexpr std::size_t kRandom = 6;
  const std::string_view base = slice(tree.base, 0, kMaxJournalBase);
  if (name.size() != base.size() + kMark.size() + kRandom || !name.starts_with(base) ||
      slice(name, base.size(), kMark.size()) != kMark) {
    return false;
  }
  for (const char c : slice(name, base.size() + kMark.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// True when `path` names a regular file, which can be read without waiting
// (a FIFO would wait for a writer).
bool is_regular_file(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Adds to `reached` the folder files that the list `path` includes, and to
// tree.unread those not reached before; lowers `*lowest_unread` to the
// lowest of them.
void read_list(const char* path, Numbers& reached, int* lowest_unread) {
  if (!is_regular_file(path)) return;
  dos::Stream* const list = dos::open_read(path);
  if (!list) return;
  dos::skip_byte_order_mark(list);
  dos::Line line;
  while (dos::read_line(list, &line, '\t') > 0) {
    const std::string_view text = line.text();
    if (line.mark >= text.size()) continue;
    const std::string_view href = slice(text, line.mark + 1);
    if (!href.starts_with(url_list::kIncludeDirective)) continue;
    const int number = folder_number(slice(href, url_list::kIncludeDirective.size()));
    if (number == 0 || has(reached, number)) continue;
    add(reached, number);
    add(tree.unread, number);
    *lowest_unread = std::min(*lowest_unread, number);
  }
  dos::close(list);
}

// Finds the tree whose top list is `top`: the numbers of the folder files
// it reaches, one inside the other, each read once.
void read_tree(const char* top, Numbers& reached) {
  std::memset(reached, 0, sizeof reached);
  int lowest = kNumbers;
  read_list(top, reached, &lowest);
  char path[PATH_MAX];
  for (; lowest < kNumbers; ++lowest) {
    if (!has(tree.unread, lowest)) continue;
    take_out(tree.unread, lowest);
    const int reading = lowest;
    if (folder_path(reading, path) != 0) read_list(path, reached, &lowest);
    // A list that reaches a lower number sends the search back to it.
    if (lowest != reading) --lowest;
  }
}

// The files of the run whose names a tree's files may have, by identity: a
// name of the tree that is one of them is never removed.
struct RunFileIds {
  struct stat ids[3];
  int count = 0;

  RunFileIds(const char* page, const char* top, const char* log) {
    for (const char* name : {page, top, log}) {
      if (name && std::strcmp(name, dos::kStandardStream) != 0 && ::stat(name, &ids[count]) == 0) ++count;
    }
  }
  bool holds(const char* path) const {
    struct stat st;
    if (::lstat(path, &st) != 0) return false;
    for (int i = 0; i < count; ++i) {
      if (ids[i].st_dev == st.st_dev && ids[i].st_ino == st.st_ino) return true;
    }
    return false;
  }
};

// The journal's text, written in blocks; a name noted `now` is in the file
// when note() returns.
char journal_text[8192];
std::size_t journal_length = 0;

bool flush_journal() {
  std::string_view bytes(journal_text, journal_length);
  journal_length = 0;
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(tree.journal_fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Notes a file's name, as the output's directory holds it, in the journal.
// Returns false when it cannot be written.
bool note(std::string_view name, bool now) {
  if (tree.journal_fd < 0) return true;
  if (journal_length + name.size() + 1 > sizeof journal_text && !flush_journal()) return false;
  std::memcpy(journal_text + journal_length, name.data(), name.size());
  journal_length += name.size();
  journal_text[journal_length++] = '\n';
  return !now || flush_journal();
}

// Removes the files the run made and the journal. Safe in a signal handler.
void remove_new_files() {
  for_each(tree.made, [](int number) {
    if (folder_path(number, tree.removed) != 0) ::unlink(tree.removed);
  });
  if (tree.journal_ours) ::unlink(tree.journal);
}

// Removes the journal, which the run is done with, and lets a run that
// waits for it go on.
void close_journal() {
  if (tree.journal_fd < 0) return;
  ::unlink(tree.journal);
  ::close(tree.journal_fd);
  tree.journal_fd = -1;
  tree.journal_ours = false;
}

// Opens and locks the journal, waiting for a run that holds it. A run goes
// on without one where none can be made (a directory nobody may write):
// it can make no folder file there either.
void take_journal(std::string_view base, const char* top) {
  const std::size_t kept = std::min(base.size(), kMaxJournalBase);
  if (tree.directory.size() + kept + sizeof kJournalMark > sizeof tree.journal) return;
  char* at = tree.journal;
  std::memcpy(at, tree.directory.data(), tree.directory.size());
  at += tree.directory.size();
  std::memcpy(at, base.data(), kept);
  std::memcpy(at + kept, kJournalMark, sizeof kJournalMark);
  for (int tries = 0; tries < kJournalTries; ++tries) {
    const int fd = ::open(tree.journal, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      dos::write_format(dos::warnings(), "parn: %s: another run is writing this tree; waiting for it\n", {top});
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    // The run waited for may have removed the journal locked.
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) == 0 && ::stat(tree.journal, &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      tree.journal_fd = fd;
      tree.journal_ours = opened.st_size == 0;
      return;
    }
    ::close(fd);
  }
}

// Removes the files that the journal of a run killed before names and the
// tree in place does not reach, then starts the journal of this run with
// the tree in place's own files, which it removes once its step is done.
// Returns false when the journal cannot be written.
bool restart_journal(const RunFileIds& run_files) {
  if (tree.journal_fd < 0) return true;
  struct stat st;
  if (::fstat(tree.journal_fd, &st) == 0 && st.st_size > 0) {
    if (dos::Stream* const journal = dos::open_read(tree.journal)) {
      char path[PATH_MAX];
      dos::Line line;
      while (dos::read_line(journal, &line) > 0) {
        const std::string_view name = line.text();
        if (is_new_top(name) && tree.directory.size() + name.size() < sizeof path) {
          std::memcpy(path, tree.directory.data(), tree.directory.size());
          std::memcpy(path + tree.directory.size(), name.data(), name.size());
          path[tree.directory.size() + name.size()] = '\0';
          if (!run_files.holds(path)) ::unlink(path);
          continue;
        }
        const int number = folder_number(name);
        if (number == 0 || has(tree.in_place, number) || folder_path(number, path) == 0) continue;
        if (!run_files.holds(path)) ::unlink(path);
      }
      dos::close(journal);
    }
    if (::ftruncate(tree.journal_fd, 0) != 0) return false;
    tree.journal_ours = true;
  }
  char path[PATH_MAX];
  bool noted = true;
  for_each(tree.in_place, [&](int number) {
    const std::size_t length = folder_path(number, path);
    noted = noted && note(slice(std::string_view(path, length), tree.directory.size()), false);
  });
  return noted && flush_journal();
}

}  // namespace

bool FolderFiles::name(const Names& names) {
  names_ = names;
  failed_ = false;
  folders_ = 0;
  next_number_ = 1;
  std::memset(tree.made, 0, sizeof tree.made);
  std::memset(tree.unread, 0, sizeof tree.unread);
  journal_length = 0;
  // Opening skips the spaces before a name, so the folder files sit beside
  // the file opened.
  std::string_view top = names.top;
  top.remove_prefix(std::min(top.find_first_not_of(' '), top.size()));
  tree.directory = directory_of(top);
  std::string_view base = top;
  base.remove_prefix(tree.directory.size());
  // A dot that begins the name starts no extension.
  const std::size_t dot = base.rfind('.');
  const std::size_t stem = dot == base.npos || dot == 0 ? base.size() : dot;
  tree.base = base;
  tree.stem = {base.data(), stem};
  tree.extension = {base.data() + stem, base.size() - stem};
  if (!includes_as_written(base) || folder_path(1, path_) == 0) {
    dos::write_format(dos::messages(), "%s: no name for folder files\n", {names.top});
    say_why(names.top,
            "its folder files cannot be named after it in an include line (a TAB, CR, LF or Ctrl-Z in "
            "the name, a space at its start, or a name too long); name the output otherwise");
    return false;
  }
  dos::also_remove_on_signals(remove_new_files);
  take_journal(base, names.top);
  read_tree(top.data(), tree.in_place);
  if (!restart_journal(RunFileIds(names.page, names.top, names.log))) fail_journal();
  return true;
}

void FolderFiles::note_new_top(const dos::Stream* top) {
  const char* const name = dos::new_file_name(top);
  if (!name) return;
  const std::string_view path = name;
  if (!path.starts_with(tree.directory) || !is_new_top(slice(path, tree.directory.size()))) return;
  if (!note(slice(path, tree.directory.size()), true)) fail_journal();
}

void FolderFiles::fail(const dos::Format& message, const char* name, const char* why, int error) {
  if (!failed_) {
    dos::write_format(dos::messages(), message, {name});
    say_why(name, why, error);
  }
  failed_ = true;
}

void FolderFiles::fail_journal() {
  fail("%s: file write error\n", tree.journal, nullptr, errno);
}

void FolderFiles::fail_too_many() {
  fail("%s: too many folder files\n", names_.top, "the tree has more folders than one run can make, 50,000");
}

// Names the next folder's file in path_ and include_name_: the lowest
// number after the last that the tree in place does not use and that
// names no file yet and none of the run's. Returns the number, 0 when none
// is left.
int FolderFiles::take_number() {
  for (; next_number_ < kNumbers; ++next_number_) {
    if (has(tree.in_place, next_number_)) continue;
    const std::size_t length = folder_path(next_number_, path_);
    if (length == 0) break;
    struct stat st;
    if (::lstat(path_, &st) == 0 || errno != ENOENT) continue;
    bool of_the_run = false;
    for (const char* other : {names_.page, names_.top, names_.log}) {
      of_the_run = of_the_run || (other && dos::same_file(path_, other));
    }
    if (of_the_run) continue;
    include_name_ = std::string_view(path_ + tree.directory.size(), length - tree.directory.size());
    return next_number_++;
  }
  return 0;
}

dos::Stream* FolderFiles::open(std::string_view name, dos::Stream* parent, dos::Stream* log, int* number,
                               std::string_view attributes) {
  if (failed_) return nullptr;
  if (folders_ == kMaxFolders) {
    fail_too_many();
    return nullptr;
  }
  dos::Stream* list = nullptr;
  while (!list) {
    *number = take_number();
    if (*number == 0) {
      fail_too_many();
      return nullptr;
    }
    if (!note(include_name_, true)) {
      fail_journal();
      return nullptr;
    }
    dos::keep_messages_out_of(path_, dos::Use::kWrite);
    // A signal that ends the run removes the file once it is made: none
    // comes in between (one sent while the file is made would come as soon
    // as it is).
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    list = dos::create_new(path_);
    const int error = errno;
    if (list) add(tree.made, *number);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // A file made since the number was taken keeps its number.
    if (!list && error != EEXIST) {
      fail("%s: file open error\n", path_, nullptr, error);
      return nullptr;
    }
  }
  ++folders_;
  write_folder_line(parent, log, name, include_name_, attributes);
  return list;
}

void FolderFiles::close(dos::Stream* list, int number) {
  if (failed_) {
    dos::discard(list);
    return;
  }
  if (dos::close(list) != 0) {
    folder_path(number, path_);
    fail("%s: file write error\n", path_, nullptr, dos::last_error());
  }
}

int FolderFiles::put_in_place(dos::Stream* top) {
  // The folder files are on the disk before the top list that reaches them:
  // one sync of the file system that holds them all, the journal too.
  int first_made = 0;
  for_each(tree.made, [&](int number) { first_made = first_made ? first_made : number; });
  if (first_made != 0) {
    int fd = tree.journal_fd;
    if (fd < 0 && folder_path(first_made, path_) != 0) fd = ::open(path_, O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    const int error = errno;
    if (fd >= 0 && fd != tree.journal_fd) ::close(fd);
    if (!synced) {
      dos::discard(top);
      errno = error;
      return kNotSynced;
    }
  }
  dos::hold_fatal_signals();
  if (dos::close(top) != 0) return -1;
  // The step is done: the old tree's files go, but for a file of the run
  // that one of its names stands for.
  const RunFileIds run_files(names_.page, names_.top, names_.log);
  for_each(tree.in_place, [&](int number) {
    if (folder_path(number, path_) != 0 && !run_files.holds(path_)) ::unlink(path_);
  });
  std::memset(tree.made, 0, sizeof tree.made);
  close_journal();
  return 0;
}

void FolderFiles::abandon() {
  remove_new_files();
  std::memset(tree.made, 0, sizeof tree.made);
  close_journal();
}

}  // namespace parn
