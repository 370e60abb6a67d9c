// A preloaded library that ends a run with a signal at an exact moment, just
// before one of its calls, so that tests can prove what a run leaves when it
// is killed there.
//
//   KILL_CALL=NAME    the calls counted: create (an open() that may create
//                     a file, or mkostemp()), rename, unlink or sync
//                     (fsync(), fdatasync() or syncfs())
//   KILL_AT=N         raise the signal just before the Nth such call (1 is
//                     the first), which then runs as it would have; 0 or
//                     unset only counts the calls
//   KILL_SIGNAL=N     the signal (default SIGKILL)
//   KILL_REPORT=path  where to write "NAME N" for each kind of call at exit,
//                     when only counting
//
// Only the program's own calls through the C library's functions of those
// names count.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Call { kCreate, kRename, kUnlink, kSync, kCalls };
const char* const kCallNames[kCalls] = {"create", "rename", "unlink", "sync"};

using OpenFn = int (*)(const char*, int, ...);
using MkostempFn = int (*)(char*, int);
using RenameFn = int (*)(const char*, const char*);
using UnlinkFn = int (*)(const char*);
using SyncFn = int (*)(int);

struct Shim {
  OpenFn real_open = nullptr;
  MkostempFn real_mkostemp = nullptr;
  RenameFn real_rename = nullptr;
  UnlinkFn real_unlink = nullptr;
  SyncFn real_fsync = nullptr;
  SyncFn real_fdatasync = nullptr;
  SyncFn real_syncfs = nullptr;
  int target = -1;
  long kill_at = 0;
  int signal = SIGKILL;
  const char* report = nullptr;
  long counts[kCalls] = {};
};

Shim& shim() {
  static Shim s = [] {
    Shim made;
    made.real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    made.real_mkostemp = reinterpret_cast<MkostempFn>(dlsym(RTLD_NEXT, "mkostemp"));
    made.real_rename = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    made.real_unlink = reinterpret_cast<UnlinkFn>(dlsym(RTLD_NEXT, "unlink"));
    made.real_fsync = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, "fsync"));
    made.real_fdatasync = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, "fdatasync"));
    made.real_syncfs = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, "syncfs"));
    if (const char* call = std::getenv("KILL_CALL")) {
      for (int i = 0; i < kCalls; ++i) {
        if (std::strcmp(call, kCallNames[i]) == 0) made.target = i;
      }
    }
    if (const char* at = std::getenv("KILL_AT")) made.kill_at = std::atol(at);
    if (const char* signal = std::getenv("KILL_SIGNAL")) made.signal = std::atoi(signal);
    made.report = std::getenv("KILL_REPORT");
    return made;
  }();
  return s;
}

// Counts the call, and raises the signal when it is the one chosen.
void count(Call call) {
  Shim& s = shim();
  const long number = ++s.counts[call];
  if (call == s.target && s.kill_at != 0 && number == s.kill_at) {
    const int saved = errno;
    ::raise(s.signal);
    errno = saved;
  }
}

__attribute__((destructor)) void report_counts() {
  Shim& s = shim();
  if (s.kill_at != 0 || !s.report) return;
  char text[256] = "";
  for (int call = 0; call < kCalls; ++call) {
    const std::size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, "%s %ld\n", kCallNames[call], s.counts[call]);
  }
  const int fd = s.real_open(s.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, text, std::strlen(text)) < 0) {
    // Nothing to be done: the test finds the report short.
  }
  ::close(fd);
}

int open_file(const char* path, int flags, va_list rest) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    mode = static_cast<mode_t>(va_arg(rest, int));
    count(kCreate);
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

int mkostemp(char* name, int flags) {
  count(kCreate);
  return shim().real_mkostemp(name, flags);
}

int rename(const char* from, const char* to) {
  count(kRename);
  return shim().real_rename(from, to);
}

int unlink(const char* name) {
  count(kUnlink);
  return shim().real_unlink(name);
}

int fsync(int fd) {
  count(kSync);
  return shim().real_fsync(fd);
}

int fdatasync(int fd) {
  count(kSync);
  return shim().real_fdatasync(fd);
}

int syncfs(int fd) {
  count(kSync);
  return shim().real_syncfs(fd);
}

}  // extern "C"
