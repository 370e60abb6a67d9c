#include "text_stream/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// The signals that remove the new files; each is held off while the list
// of them changes, so that the handler always sees a whole list.
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The new files not yet in place. A program has few outputs open at once.
constexpr int kMaxPending = 16;
Replacement* volatile pending[kMaxPending];

// The names of the finished outputs kept for later: for each, the new
// file's name and the target's, each with its terminating zero, one after
// the other. A program keeps as many outputs as it likes, up to the room.
constexpr std::size_t kKeptRoom = 1 << 20;
char kept_names[kKeptRoom];
volatile std::size_t kept_length = 0;

// Calls `act(temporary, target)` for each output kept.
template <typename Act>
void for_each_kept(Act act) {
  for (const char* name = kept_names; name < kept_names + kept_length;) {
    const char* const target = name + std::strlen(name) + 1;
    act(name, target);
    name = target + std::strlen(target) + 1;
  }
}

// Syncs each file system that holds a kept output once: one journal commit
// for a whole tree of files, where a sync of each would cost one per file.
bool synced_kept() {
  constexpr int kMaxDevices = 8;
  dev_t synced_devices[kMaxDevices];
  int devices = 0;
  bool synced = true;
  for_each_kept([&](const char* temporary, const char*) {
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

void unlink_kept() {
  for_each_kept([](const char* temporary, const char*) { ::unlink(temporary); });
}

// Holds the cleanup signals off; release_signals() lets them in again.
sigset_t hold_signals() {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for (int signal : kCleanupSignals) sigaddset(&held, signal);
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

// Fills in the target, its mode and the new file's name, and returns true,
// when `name` is to be replaced by a new file rather than written in place.
bool to_be_replaced(const char* name, Replacement* replacement) {
  char* const target = replacement->target;
  if (!final_entry(name, target) ||
      std::strncmp(target, kKernelNames, sizeof kKernelNames - 1) == 0) {
    return false;
  }
  struct stat st;
  if (::stat(target, &st) == 0) {
    // A file the user may not write keeps that protection: opening it in
    // place fails as it always did.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || ::access(target, W_OK) != 0) return false;
    replacement->mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    replacement->mode = 0666 & ~mask;
  } else {
    return false;
  }
  const char* slash = std::strrchr(target, '/');
  const std::size_t directory = slash ? static_cast<std::size_t>(slash - target) + 1 : 0;
  std::size_t kept = std::strlen(target) - directory;
  if (kept > kMaxKeptName) kept = kMaxKeptName;
  if (directory + kept + sizeof kTemporaryMark > kPathSize) return false;
  char* const temporary = replacement->temporary;
  std::memcpy(temporary, target, directory + kept);
  std::memcpy(temporary + directory + kept, kTemporaryMark, sizeof kTemporaryMark);
  return true;
}

int open_in_place(const char* name) {
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool synced(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL;  // a file system that cannot sync
}

}  // namespace

bool final_entry(const char* name, char* path) {
  if (std::strlen(name) >= kPathSize) return false;
  std::strcpy(path, name);
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    if (std::strncmp(path, kKernelNames, sizeof kKernelNames - 1) == 0) return true;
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
  if (to_be_replaced(name, replacement)) {
    const sigset_t before = hold_signals();
    const int fd = ::mkostemp(replacement->temporary, O_CLOEXEC);
    if (fd >= 0) remember(replacement);
    release_signals(before);
    if (fd >= 0) return fd;
    replacement->temporary[0] = '\0';
    // A directory that holds no new file of ours leaves only the old way.
    if (errno != EACCES && errno != EPERM) return -1;
  }
  return open_in_place(name);
}

void reserve_ahead(int fd, Replacement* replacement, std::size_t count) {
  const off_t end = replacement->written + static_cast<off_t>(count);
  if (replacement->temporary[0] == '\0' || !replacement->reserving ||
      end <= replacement->reserved) {
    return;
  }
  // A file in memory has no blocks to take: reserving there would only
  // clear pages that the writes then fill.
  struct statfs file_system;
  if (replacement->reserved == 0 && ::fstatfs(fd, &file_system) == 0 &&
      (file_system.f_type == TMPFS_MAGIC || file_system.f_type == RAMFS_MAGIC)) {
    replacement->reserving = false;
    return;
  }
  off_t step = replacement->reserved < kMostReservedAhead ? replacement->reserved : kMostReservedAhead;
  if (step < end - replacement->reserved) step = end - replacement->reserved;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, replacement->reserved, step) != 0) {
    replacement->reserving = false;
    return;
  }
  replacement->reserved += step;
}

int finish(int fd, Replacement* replacement, Sync sync) {
  // The space reserved past the end is given back before the sync.
  const bool trimmed = replacement->reserved <= replacement->written ||
                       ::ftruncate(fd, replacement->written) == 0;
  bool whole = replacement->temporary[0] == '\0' ||
               (trimmed && ::fchmod(fd, replacement->mode) == 0 &&
                (sync == Sync::kWithTheKept || synced(fd)));
  whole = ::close(fd) == 0 && whole;
  return whole ? 0 : -1;
}

int install(Replacement* replacement) {
  if (replacement->temporary[0] == '\0') return 0;
  const sigset_t before = hold_signals();
  const bool installed = ::rename(replacement->temporary, replacement->target) == 0;
  const int error = errno;
  if (!installed) ::unlink(replacement->temporary);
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
  if (temporary + target > kKeptRoom - kept_length) {
    abandon(-1, replacement);
    return false;
  }
  const sigset_t before = hold_signals();
  char* const to = kept_names + kept_length;
  std::memcpy(to, replacement->temporary, temporary);
  std::memcpy(to + temporary, replacement->target, target);
  kept_length = kept_length + temporary + target;
  forget(replacement);
  release_signals(before);
  return true;
}

int install_kept() {
  const sigset_t before = hold_signals();
  bool installed = synced_kept();
  int error = installed ? 0 : errno;
  for_each_kept([&](const char* temporary, const char* target) {
    if (installed && ::rename(temporary, target) != 0) {
      installed = false;
      error = errno;
    }
    if (!installed) ::unlink(temporary);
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
  for (int signal : kCleanupSignals) {
    struct sigaction action = {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = on_cleanup_signal;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace dos::output_file
