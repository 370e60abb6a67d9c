// A preloaded library that makes one system call of a run fail, so that
// tests can prove what the programs do when storage breaks under them.
//
//   FAULT_CALL=open|read|write|close|mmap  which call to fail
//   FAULT_AT=N                        fail the Nth such call (1 is the first);
//                                     0 or unset only counts the calls
//   FAULT_ERRNO=N                     the error to fail with (default EIO)
//   FAULT_REPORT=path                 where to say what happened: the call,
//                                     its descriptor (-1 for open) and the
//                                     file, on one line, when one is failed;
//                                     "open N read N write N close N mmap N"
//                                     at exit when only counting
//   FAULT_MMAP=off                    every mmap of a file fails (ENODEV), so
//                                     that files are read with read(2)
//
// Only calls that the program makes through the C library's open, read,
// write, close and mmap count; the shim's own writes do not, nor mappings
// of no file.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum Call { kOpen, kRead, kWrite, kClose, kMmap, kCalls };
const char* const kCallNames[kCalls] = {"open", "read", "write", "close", "mmap"};

using OpenFn = int (*)(const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);

struct Shim {
  OpenFn real_open = nullptr;
  ReadFn real_read = nullptr;
  WriteFn real_write = nullptr;
  CloseFn real_close = nullptr;
  MmapFn real_mmap = nullptr;
  bool no_mmap = false;  // FAULT_MMAP=off
  int target = -1;       // the call to fail, or -1
  long fail_at = 0;      // its number, 0 to count only
  int error = EIO;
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
    made.real_mmap = reinterpret_cast<MmapFn>(dlsym(RTLD_NEXT, "mmap"));
    const char* mmap_setting = std::getenv("FAULT_MMAP");
    made.no_mmap = mmap_setting && std::strcmp(mmap_setting, "off") == 0;
    if (const char* call = std::getenv("FAULT_CALL")) {
      for (int i = 0; i < kCalls; ++i) {
        if (std::strcmp(call, kCallNames[i]) == 0) made.target = i;
      }
    }
    if (const char* at = std::getenv("FAULT_AT")) made.fail_at = std::atol(at);
    if (const char* error = std::getenv("FAULT_ERRNO")) made.error = std::atoi(error);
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

__attribute__((destructor)) void report_counts() {
  Shim& s = shim();
  if (s.fail_at != 0) return;
  char line[256];
  std::snprintf(line, sizeof line, "open %ld read %ld write %ld close %ld mmap %ld\n",
                s.counts[kOpen], s.counts[kRead], s.counts[kWrite], s.counts[kClose],
                s.counts[kMmap]);
  say(line);
}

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

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  // Memory that maps no file is the runtime's (a sanitizer's, before the
  // environment can be read): straight to the kernel.
  if ((flags & MAP_ANONYMOUS) || fd < 0) {
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
  }
  if (shim().no_mmap) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (fails(kMmap, fd, nullptr)) {
    errno = shim().error;
    return MAP_FAILED;
  }
  return shim().real_mmap(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mmap(address, length, protection, flags, fd, offset);
}

}  // extern "C"
