// A preloaded library that makes one call of a run fail, so that tests can
// prove what the programs do when storage breaks under them.
//
//   FAULT_CALL=NAME      which call to fail: open, read, write, close,
//                        mkostemp, fchmod, fsync, syncfs, rename, unlink,
//                        copy_file_range, fallocate, ftruncate or fchown
//   FAULT_CHILD=1        count and fail the calls of a child the program
//                        forks (from its fork on, counted afresh), not the
//                        program's own; its counts are reported at its
//                        _exit, each line "child NAME N"
//   FAULT_AT=N           fail the Nth such call (1 is the first); 0 or unset
//                        only counts the calls
//   FAULT_ERRNO=N        the error to fail with (default EIO)
//   FAULT_SHORT=1        with FAULT_CALL=write: the Nth write does not fail
//                        but is short, as a pipe's or a signalled one may
//                        be: it writes half the bytes it is given (one byte
//                        whole) and returns how many it wrote
//   FAULT_REPORT=path    where to say what happened: the call, its
//                        descriptor (-1 for a call on a name) and the file,
//                        on one line, when one is failed; "NAME N" for each
//                        call at exit when only counting
//
// Only calls that the program makes through the C library's functions of
// those names count; the shim's own do not. Without FAULT_CHILD a forked
// child's calls are neither counted with the program's nor failed. A failed write, close or fchmod
// fails the whole call; a short write is a partial success, which the
// programs must go on from.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Call {
  kOpen, kRead, kWrite, kClose, kMkostemp, kFchmod, kFsync, kSyncfs, kRename, kUnlink,
  kCopyFileRange, kFallocate, kFtruncate, kFchown, kCalls
};
const char* const kCallNames[kCalls] = {"open",   "read",  "write",  "close",  "mkostemp",
                                        "fchmod", "fsync", "syncfs", "rename", "unlink",
                                        "copy_file_range", "fallocate", "ftruncate", "fchown"};

using OpenFn = int (*)(const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);
using MkostempFn = int (*)(char*, int);
using FchmodFn = int (*)(int, mode_t);
using FsyncFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using UnlinkFn = int (*)(const char*);
using CopyFileRangeFn = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
using FallocateFn = int (*)(int, int, off_t, off_t);
using FtruncateFn = int (*)(int, off_t);
using FchownFn = int (*)(int, uid_t, gid_t);
using ForkFn = pid_t (*)();
using ExitFn = void (*)(int);

struct Shim {
  OpenFn real_open = nullptr;
  ReadFn real_read = nullptr;
  WriteFn real_write = nullptr;
  CloseFn real_close = nullptr;
  MkostempFn real_mkostemp = nullptr;
  FchmodFn real_fchmod = nullptr;
  FsyncFn real_fsync = nullptr;
  FsyncFn real_syncfs = nullptr;
  RenameFn real_rename = nullptr;
  UnlinkFn real_unlink = nullptr;
  CopyFileRangeFn real_copy_file_range = nullptr;
  FallocateFn real_fallocate = nullptr;
  FtruncateFn real_ftruncate = nullptr;
  FchownFn real_fchown = nullptr;
  ForkFn real_fork = nullptr;
  ExitFn real_exit = nullptr;
  bool child_faults = false;  // FAULT_CHILD
  bool in_child = false;      // this process is a forked child
  int target = -1;       // the call to fail, or -1
  long fail_at = 0;      // its number, 0 to count only
  int error = EIO;
  bool short_write = false;  // the write chosen is made short, not failed
  const char* report = nullptr;
  long counts[kCalls] = {};
};

Shim& shim() {
  static Shim s = [] {
    Shim made;
    made.real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    made.real_read = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    made.real_write = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    made.real_close = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
    made.real_mkostemp = reinterpret_cast<MkostempFn>(dlsym(RTLD_NEXT, "mkostemp"));
    made.real_fchmod = reinterpret_cast<FchmodFn>(dlsym(RTLD_NEXT, "fchmod"));
    made.real_fsync = reinterpret_cast<FsyncFn>(dlsym(RTLD_NEXT, "fsync"));
    made.real_syncfs = reinterpret_cast<FsyncFn>(dlsym(RTLD_NEXT, "syncfs"));
    made.real_rename = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    made.real_unlink = reinterpret_cast<UnlinkFn>(dlsym(RTLD_NEXT, "unlink"));
    made.real_copy_file_range = reinterpret_cast<CopyFileRangeFn>(dlsym(RTLD_NEXT, "copy_file_range"));
    made.real_fallocate = reinterpret_cast<FallocateFn>(dlsym(RTLD_NEXT, "fallocate"));
    made.real_ftruncate = reinterpret_cast<FtruncateFn>(dlsym(RTLD_NEXT, "ftruncate"));
    made.real_fchown = reinterpret_cast<FchownFn>(dlsym(RTLD_NEXT, "fchown"));
    made.real_fork = reinterpret_cast<ForkFn>(dlsym(RTLD_NEXT, "fork"));
    made.real_exit = reinterpret_cast<ExitFn>(dlsym(RTLD_NEXT, "_exit"));
    if (const char* child = std::getenv("FAULT_CHILD")) made.child_faults = std::atoi(child) != 0;
    if (const char* call = std::getenv("FAULT_CALL")) {
      for (int i = 0; i < kCalls; ++i) {
        if (std::strcmp(call, kCallNames[i]) == 0) made.target = i;
      }
    }
    if (const char* at = std::getenv("FAULT_AT")) made.fail_at = std::atol(at);
    if (const char* error = std::getenv("FAULT_ERRNO")) made.error = std::atoi(error);
    if (const char* short_write = std::getenv("FAULT_SHORT")) {
      made.short_write = std::atoi(short_write) != 0;
    }
    made.report = std::getenv("FAULT_REPORT");
    return made;
  }();
  return s;
}

void say(const char* text) {
  Shim& s = shim();
  if (!s.report) return;
  int fd = s.real_open(s.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  s.real_write(fd, text, std::strlen(text));
  s.real_close(fd);
}

// Counts the call; true when it is the one to fail, which is then reported.
bool fails(Call call, int fd, const char* path) {
  Shim& s = shim();
  if (s.child_faults != s.in_child) return false;
  const long number = ++s.counts[call];
  if (call != s.target || s.fail_at == 0 || number != s.fail_at) return false;
  char file[4096] = "?";
  if (path) {
    std::snprintf(file, sizeof file, "%s", path);
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, file, sizeof file - 1);
    file[length > 0 ? length : 0] = '\0';
  }
  char line[4200];
  std::snprintf(line, sizeof line, "%s %d %s\n", kCallNames[call], fd, file);
  say(line);
  return true;
}

void say_counts(const char* prefix) {
  Shim& s = shim();
  if (s.fail_at != 0 || s.child_faults != s.in_child) return;
  char line[1024] = "";
  for (int call = 0; call < kCalls; ++call) {
    const std::size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, "%s%s %ld\n", prefix, kCallNames[call], s.counts[call]);
  }
  say(line);
}

__attribute__((destructor)) void report_counts() { say_counts(""); }

int open_file(const char* path, int flags, va_list rest) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) mode = static_cast<mode_t>(va_arg(rest, int));
  if (fails(kOpen, -1, path)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_open(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_file(path, flags, rest);
  va_end(rest);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_file(path, flags, rest);
  va_end(rest);
  return fd;
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (fails(kRead, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (fails(kWrite, fd, nullptr)) {
    if (shim().short_write) return shim().real_write(fd, buffer, count > 1 ? count / 2 : count);
    errno = shim().error;
    return -1;
  }
  return shim().real_write(fd, buffer, count);
}

int close(int fd) {
  if (fails(kClose, fd, nullptr)) {
    // Like a close that fails after the kernel let the descriptor go.
    shim().real_close(fd);
    errno = shim().error;
    return -1;
  }
  return shim().real_close(fd);
}

int mkostemp(char* name, int flags) {
  if (fails(kMkostemp, -1, name)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_mkostemp(name, flags);
}

int fchmod(int fd, mode_t mode) {
  if (fails(kFchmod, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_fchmod(fd, mode);
}

int fsync(int fd) {
  if (fails(kFsync, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_fsync(fd);
}

int syncfs(int fd) {
  if (fails(kSyncfs, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_syncfs(fd);
}

int rename(const char* from, const char* to) {
  if (fails(kRename, -1, from)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_rename(from, to);
}

int unlink(const char* name) {
  if (fails(kUnlink, -1, name)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_unlink(name);
}

ssize_t copy_file_range(int in, off64_t* in_at, int out, off64_t* out_at, size_t count,
                        unsigned flags) {
  if (fails(kCopyFileRange, out, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_copy_file_range(in, in_at, out, out_at, count, flags);
}

int fallocate(int fd, int mode, off_t at, off_t length) {
  if (fails(kFallocate, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_fallocate(fd, mode, at, length);
}

int fallocate64(int fd, int mode, off_t at, off_t length) { return fallocate(fd, mode, at, length); }

int ftruncate(int fd, off_t length) {
  if (fails(kFtruncate, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_ftruncate(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fchown(int fd, uid_t owner, gid_t group) {
  if (fails(kFchown, fd, nullptr)) {
    errno = shim().error;
    return -1;
  }
  return shim().real_fchown(fd, owner, group);
}

pid_t fork() {
  Shim& s = shim();
  const pid_t pid = s.real_fork();
  if (pid == 0) {
    s.in_child = true;
    for (long& count : s.counts) count = 0;
  }
  return pid;
}

[[noreturn]] void _exit(int status) {
  if (shim().in_child) say_counts("child ");
  shim().real_exit(status);
  __builtin_unreachable();
}

}  // extern "C"
