#include "text_stream/output_file_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace dos::output_file {

namespace {

constexpr int kMaxLinkHops = 40;

// A new file's name is the output's own, cut to leave room in a directory
// entry's 255 bytes, and this mark.
constexpr char kTemporaryMark[] = ".tmp.XXXXXX";
constexpr std::size_t kMaxKeptName = 200;

// Names under /proc are the kernel's: /dev/stdout ends at /proc/self/fd/1,
// which stands for a descriptor rather than for a directory entry.
constexpr char kKernelNames[] = "/proc/";

// The signals that remove the new files (output_file.h), the real-time ones
// besides; each is held off while the lists of new files change, so that
// the handler always sees whole lists.
constexpr int kCleanupSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM,
                                   SIGUSR1, SIGUSR2,   SIGXCPU, SIGVTALRM, SIGPROF,
                                   SIGIO,   SIGPWR,    SIGSTKFLT};

template <typename Act>
void for_each_cleanup_signal(Act act) {
  for (int signal : kCleanupSignals) act(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) act(signal);
}

// The new files not yet in place. A program has few outputs open at once.
constexpr int kMaxPending = 16;
Replacement* volatile pending[kMaxPending];

// The finished outputs kept for later: for each, a byte that says how it is
// put in place (kKeptCopied, kKeptOldBytes, over '@'), the new file's name
// and the target's, each name with its terminating zero, one after the
// other. A program keeps as many outputs as it likes, up to the room.
constexpr std::size_t kKeptRoom = 1 << 20;
constexpr char kKeptBase = '@';
constexpr char kKeptCopied = 1;
constexpr char kKeptOldBytes = 2;
char kept_names[kKeptRoom];
volatile std::size_t kept_length = 0;

// Calls `act(how, temporary, target)` for each output kept.
template <typename Act>
void for_each_kept(Act act) {
  for (const char* entry = kept_names; entry < kept_names + kept_length;) {
    const char how = static_cast<char>(entry[0] - kKeptBase);
    const char* const temporary = entry + 1;
    const char* const target = temporary + std::strlen(temporary) + 1;
    act(how, temporary, target);
    entry = target + std::strlen(target) + 1;
  }
}

// The extended attributes of a file, copied through buffers of the largest
// name list and value the kernel gives.
constexpr std::size_t kAttributeRoom = 65536;
char attribute_names[kAttributeRoom];
char attribute_value[kAttributeRoom];
char attribute_found[kAttributeRoom];

// A copy's bytes when the kernel cannot copy them itself.
char copy_buffer[1 << 16];

// Holds the cleanup signals off; release_signals() lets them in again.
sigset_t hold_signals() {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for_each_cleanup_signal([&](int signal) { sigaddset(&held, signal); });
  sigprocmask(SIG_BLOCK, &held, &before);
  return before;
}

void release_signals(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

void remember(Replacement* replacement) {
  for (Replacement* volatile& slot : pending) {
    if (!slot) {
      slot = replacement;
      return;
    }
  }
}

void forget(Replacement* replacement) {
  for (Replacement* volatile& slot : pending) {
    if (slot == replacement) slot = nullptr;
  }
  replacement->temporary[0] = '\0';
}

void unlink_kept() {
  for_each_kept([](char, const char* temporary, const char*) { ::unlink(temporary); });
}

void on_cleanup_signal(int signal) {
  for (Replacement* replacement : pending) {
    if (replacement) ::unlink(replacement->temporary);
  }
  unlink_kept();
  // Blocked while this handler runs, the signal ends the program with its
  // default action as soon as the handler returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

bool synced(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL;  // a file system that cannot sync
}

int open_retrying(const char* name, int flags) {
  int fd;
  do {
    fd = ::open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool is_kernel_name(const char* path) {
  return std::strncmp(path, kKernelNames, sizeof kKernelNames - 1) == 0;
}

// Decides how `name` is put in place (output_file.h) and fills in the
// target and what of it is kept.
Way plan(const char* name, Replacement* replacement) {
  char* const target = replacement->target;
  if (!final_entry(name, target)) return Way::kAsItGoes;
  struct stat st;
  if (::stat(target, &st) != 0) {
    if (errno != ENOENT || is_kernel_name(target)) return Way::kAsItGoes;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    replacement->mode = 0666 & ~mask;
    replacement->existed = false;
    replacement->old_bytes = false;
    return Way::kRenamed;
  }
  // A file the user may not write keeps that protection: opening it in
  // place fails as it always did.
  if (!S_ISREG(st.st_mode) || ::access(target, W_OK) != 0) return Way::kAsItGoes;
  // A descriptor's file that is empty (as a shell's "> file" leaves it)
  // has no old byte to keep, and takes the bytes as they come.
  if (is_kernel_name(target) && st.st_size == 0) return Way::kAsItGoes;
  replacement->existed = true;
  replacement->old_bytes = st.st_size > 0;
  replacement->mode = st.st_mode & 07777;
  replacement->owner = st.st_uid;
  replacement->group = st.st_gid;
  // A new file could not be given another user's ownership; in a sticky
  // directory the rename would be refused too.
  const uid_t user = ::geteuid();
  const bool owner_kept = user == 0 || st.st_uid == user;
  if (is_kernel_name(target) || st.st_nlink > 1 || !owner_kept) return Way::kCopied;
  return Way::kRenamed;
}

// Makes the new file for the target, beside it or, `elsewhere`, in $TMPDIR
// (or /tmp), and remembers it. Returns its descriptor, or -1 with errno set.
int make_temporary(Replacement* replacement, bool elsewhere) {
  const char* const target = replacement->target;
  const char* const slash = std::strrchr(target, '/');
  const char* const leaf = slash ? slash + 1 : target;
  char* const temporary = replacement->temporary;
  std::size_t at = 0;
  if (elsewhere) {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || folder[0] != '/' || std::strlen(folder) + kMaxKeptName + sizeof kTemporaryMark + 1 > kPathSize) {
      folder = "/tmp";
    }
    at = std::strlen(folder);
    std::memcpy(temporary, folder, at);
    temporary[at++] = '/';
  } else {
    at = static_cast<std::size_t>(leaf - target);
    std::memcpy(temporary, target, at);
  }
  std::size_t kept = std::strlen(leaf);
  if (kept > kMaxKeptName) kept = kMaxKeptName;
  if (at + kept + sizeof kTemporaryMark > kPathSize) {
    temporary[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(temporary + at, leaf, kept);
  std::memcpy(temporary + at + kept, kTemporaryMark, sizeof kTemporaryMark);
  const sigset_t before = hold_signals();
  const int fd = ::mkostemp(temporary, O_CLOEXEC);
  if (fd >= 0) remember(replacement);
  release_signals(before);
  if (fd < 0) {
    const int error = errno;
    temporary[0] = '\0';
    errno = error;
  }
  return fd;
}

int open_as_it_goes(const char* name) {
  return open_retrying(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
}

// What giving a new file the old one's owner, group, mode and attributes
// came to.
enum class Dressed : unsigned char { kYes, kCannot, kFailed };

// Copies the extended attributes of `target` to the new file `fd`. One the
// new file has already, as the kernel or the system's policy set it (a
// security label), need not be set again.
Dressed copy_attributes(int fd, const char* target) {
  const ssize_t length = ::llistxattr(target, attribute_names, sizeof attribute_names);
  if (length < 0) return errno == ENOTSUP ? Dressed::kYes : Dressed::kCannot;
  for (const char* name = attribute_names; name < attribute_names + length;
       name += std::strlen(name) + 1) {
    const ssize_t size = ::lgetxattr(target, name, attribute_value, sizeof attribute_value);
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed since the list was read
      return Dressed::kCannot;
    }
    const std::size_t bytes = static_cast<std::size_t>(size);
    if (::fsetxattr(fd, name, attribute_value, bytes, 0) == 0) continue;
    const ssize_t found = ::fgetxattr(fd, name, attribute_found, sizeof attribute_found);
    if (found != size || std::memcmp(attribute_found, attribute_value, bytes) != 0) {
      return Dressed::kCannot;
    }
  }
  return Dressed::kYes;
}

// Gives the new file to be renamed what the old one has: owner and group
// (where they differ from the new file's own), mode, extended attributes.
Dressed dress(int fd, Replacement* replacement) {
  if (replacement->existed) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Dressed::kFailed;
    const uid_t owner = st.st_uid == replacement->owner ? static_cast<uid_t>(-1) : replacement->owner;
    const gid_t group = st.st_gid == replacement->group ? static_cast<gid_t>(-1) : replacement->group;
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
        ::fchown(fd, owner, group) != 0) {
      return errno == EPERM ? Dressed::kCannot : Dressed::kFailed;
    }
  }
  // After the owner, which clears the set-ID bits, and before the
  // attributes, since an access list sets the group bits its own way.
  if (::fchmod(fd, replacement->mode) != 0) return Dressed::kFailed;
  return replacement->existed ? copy_attributes(fd, replacement->target) : Dressed::kYes;
}

// Writes all of bytes[0, count) to `fd`.
bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

// Copies the `size` bytes of `from` over the start of `to`, cuts `to` to
// them and syncs it when `sync` says.
bool copy_bytes(int from, int to, off_t size, bool sync) {
  bool by_kernel = true;
  for (off_t done = 0; done < size;) {
    ssize_t moved;
    const off_t left = size - done;
    if (by_kernel) {
      moved = ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(left), 0);
      // Another file system, or one that cannot: the bytes go through here.
      if (moved < 0 && done == 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        by_kernel = false;
        continue;
      }
    } else {
      const std::size_t want = left < static_cast<off_t>(sizeof copy_buffer)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof copy_buffer;
      moved = ::read(from, copy_buffer, want);
      if (moved > 0 && !write_all(to, copy_buffer, static_cast<std::size_t>(moved))) moved = -1;
    }
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;  // an error, or a file that shrank
    done += moved;
  }
  return ::ftruncate(to, size) == 0 && (!sync || synced(to));
}

// Space for `size` bytes in `to` from its start, taken before any old byte
// is overwritten. A file system that cannot reserve space lets the copy go
// on without.
bool reserved_for_copy(int to, off_t size) {
  if (size == 0 || ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Copies the new file into the target, which keeps its inode, links, owner
// and mode. The cleanup signals are held by the caller; the copy itself
// runs in a child, which outlives a SIGKILL of the program.
bool copy_into(const char* temporary, const char* target, bool sync) {
  const int from = open_retrying(temporary, O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat st;
  int to = -1;
  bool copied = ::fstat(from, &st) == 0 &&
                (to = open_retrying(target, O_WRONLY | O_CLOEXEC | O_NOCTTY)) >= 0 &&
                reserved_for_copy(to, st.st_size);
  if (copied) {
    // A SIGCHLD the program was started ignoring would reap the child
    // before its status could be read.
    struct sigaction default_action = {};
    struct sigaction before;
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &default_action, &before);
    const pid_t child = ::fork();
    if (child == 0) _exit(copy_bytes(from, to, st.st_size, sync) ? 0 : 1);
    if (child > 0) {
      int status = 0;
      pid_t waited;
      do {
        waited = ::waitpid(child, &status, 0);
      } while (waited < 0 && errno == EINTR);
      copied = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
      copied = copy_bytes(from, to, st.st_size, sync);
    }
    ::sigaction(SIGCHLD, &before, nullptr);
  }
  if (to >= 0 && ::close(to) != 0) copied = false;
  ::close(from);
  return copied;
}

// Puts one finished output in place, renamed or `copied`, and removes its
// new file. A rename that is refused falls back on the copy.
bool put_in_place(bool copied, bool old_bytes, const char* temporary, const char* target) {
  if (!copied) {
    if (::rename(temporary, target) == 0) return true;
    if (errno != EPERM && errno != EACCES && errno != EBUSY) {
      const int error = errno;
      ::unlink(temporary);
      errno = error;
      return false;
    }
  }
  const bool put = copy_into(temporary, target, old_bytes);
  const int error = errno;
  ::unlink(temporary);
  errno = error;
  return put;
}

// Syncs each file system that holds a kept output to be renamed over old
// bytes once: one journal commit for a whole tree of files, where a sync of
// each would cost one per file.
bool synced_kept() {
  constexpr int kMaxDevices = 8;
  dev_t synced_devices[kMaxDevices];
  int devices = 0;
  bool synced = true;
  for_each_kept([&](char how, const char* temporary, const char*) {
    if (how != kKeptOldBytes) return;
    const int fd = ::open(temporary, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      synced = false;
    } else {
      bool seen = false;
      for (int i = 0; i < devices; ++i) seen = seen || synced_devices[i] == st.st_dev;
      if (!seen) {
        synced = synced && ::syncfs(fd) == 0;
        if (devices < kMaxDevices) synced_devices[devices++] = st.st_dev;
      }
    }
    if (fd >= 0 && ::close(fd) != 0) synced = false;
  });
  return synced;
}

}  // namespace

bool final_entry(const char* name, char* path) {
  if (std::strlen(name) >= kPathSize) return false;
  std::strcpy(path, name);
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    if (is_kernel_name(path)) return true;
    struct stat st;
    if (::lstat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISLNK(st.st_mode)) return true;
    char target[kPathSize];
    const ssize_t length = ::readlink(path, target, sizeof target);
    if (length <= 0 || length >= kPathSize) return false;
    target[length] = '\0';
    // A relative target is taken from the link's own directory.
    const char* slash = std::strrchr(path, '/');
    const std::size_t keep =
        target[0] == '/' || !slash ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (keep + static_cast<std::size_t>(length) >= kPathSize) return false;
    std::memcpy(path + keep, target, static_cast<std::size_t>(length) + 1);
  }
  return false;  // a loop, or a chain longer than the kernel follows
}

int open(const char* name, Replacement* replacement) {
  replacement->temporary[0] = '\0';
  // An empty name names no file, as open(2) has it; the new file beside it
  // would be made, and only its rename would fail.
  if (name[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  replacement->way = plan(name, replacement);
  if (replacement->way == Way::kAsItGoes) return open_as_it_goes(name);
  int fd = is_kernel_name(replacement->target) ? -1 : make_temporary(replacement, false);
  if (fd >= 0) return fd;
  // A directory that takes no new file: an existing file is copied into
  // from one made elsewhere; a new name cannot be made there at all.
  if (is_kernel_name(replacement->target) ||
      ((errno == EACCES || errno == EPERM) && replacement->existed)) {
    replacement->way = Way::kCopied;
    return make_temporary(replacement, true);
  }
  if (errno != EACCES && errno != EPERM) return -1;
  replacement->way = Way::kAsItGoes;
  return open_as_it_goes(name);
}

void reserve_ahead(int fd, Replacement* replacement, std::size_t count) {
  const off_t end = replacement->written + static_cast<off_t>(count);
  if (replacement->temporary[0] == '\0' || replacement->reserve_refused ||
      end <= replacement->reserved) {
    return;
  }
  // A file in memory has no blocks to take: reserving there would only
  // clear pages that the writes then fill.
  struct statfs file_system;
  if (replacement->reserved == 0 && ::fstatfs(fd, &file_system) == 0 &&
      (file_system.f_type == TMPFS_MAGIC || file_system.f_type == RAMFS_MAGIC)) {
    replacement->reserve_refused = true;
    return;
  }
  off_t step = replacement->reserved < kMostReservedAhead ? replacement->reserved : kMostReservedAhead;
  if (step < end - replacement->reserved) step = end - replacement->reserved;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, replacement->reserved, step) != 0) {
    replacement->reserve_refused = true;
    return;
  }
  replacement->reserved += step;
}

int finish(int fd, Replacement* replacement, Sync sync) {
  // The space reserved past the end is given back before the sync.
  bool whole = replacement->reserved <= replacement->written ||
               ::ftruncate(fd, replacement->written) == 0;
  if (whole && replacement->way == Way::kRenamed) {
    switch (dress(fd, replacement)) {
      case Dressed::kYes:
        break;
      case Dressed::kCannot:
        replacement->way = Way::kCopied;
        break;
      case Dressed::kFailed:
        whole = false;
        break;
    }
  }
  // Only a file renamed over old bytes must reach the disk before it: a
  // copy is synced in the target once it is made.
  if (whole && replacement->way == Way::kRenamed && replacement->old_bytes && sync == Sync::kNow) {
    whole = synced(fd);
  }
  whole = ::close(fd) == 0 && whole;
  return whole ? 0 : -1;
}

int install(Replacement* replacement) {
  if (replacement->temporary[0] == '\0') return 0;
  const sigset_t before = hold_signals();
  const bool installed = put_in_place(replacement->way == Way::kCopied, replacement->old_bytes,
                                      replacement->temporary, replacement->target);
  const int error = errno;
  forget(replacement);
  release_signals(before);
  errno = error;
  return installed ? 0 : -1;
}

void abandon(int fd, Replacement* replacement) {
  if (fd >= 0) ::close(fd);
  if (replacement->temporary[0] == '\0') return;
  const sigset_t before = hold_signals();
  ::unlink(replacement->temporary);
  forget(replacement);
  release_signals(before);
}

bool keep(Replacement* replacement) {
  if (replacement->temporary[0] == '\0') return true;
  const std::size_t temporary = std::strlen(replacement->temporary) + 1;
  const std::size_t target = std::strlen(replacement->target) + 1;
  if (1 + temporary + target > kKeptRoom - kept_length) {
    abandon(-1, replacement);
    return false;
  }
  const sigset_t before = hold_signals();
  char* const to = kept_names + kept_length;
  to[0] = static_cast<char>(kKeptBase + (replacement->way == Way::kCopied ? kKeptCopied : 0) +
                            (replacement->old_bytes ? kKeptOldBytes : 0));
  std::memcpy(to + 1, replacement->temporary, temporary);
  std::memcpy(to + 1 + temporary, replacement->target, target);
  kept_length = kept_length + 1 + temporary + target;
  forget(replacement);
  release_signals(before);
  return true;
}

int install_kept() {
  const sigset_t before = hold_signals();
  bool installed = synced_kept();
  int error = installed ? 0 : errno;
  for_each_kept([&](char how, const char* temporary, const char* target) {
    if (!installed) {
      ::unlink(temporary);
      return;
    }
    installed = put_in_place((how & kKeptCopied) != 0, (how & kKeptOldBytes) != 0, temporary, target);
    if (!installed) error = errno;
  });
  kept_length = 0;
  release_signals(before);
  errno = error;
  return installed ? 0 : -1;
}

void remove_kept() {
  const sigset_t before = hold_signals();
  unlink_kept();
  kept_length = 0;
  release_signals(before);
}

void remove_new_files_on_signals() {
  sigset_t all;
  sigemptyset(&all);
  for_each_cleanup_signal([&](int signal) { sigaddset(&all, signal); });
  struct sigaction action = {};
  action.sa_handler = on_cleanup_signal;
  action.sa_mask = all;
  // One call a signal, the signals held meanwhile: one found ignored is
  // given back its SIG_IGN, which drops it if it came in between.
  const sigset_t held = hold_signals();
  for_each_cleanup_signal([&](int signal) {
    struct sigaction before = {};
    if (::sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
      ::sigaction(signal, &before, nullptr);
    }
  });
  release_signals(held);
}

}  // namespace dos::output_file
