#include "text_stream/stream_internal.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_stream/console.h"
#include "text_stream/output_file_internal.h"
#include "text_stream/test_hooks.h"

namespace dos {

namespace {

// The streams, with their buffers: zero until used, so they take no room in
// the program file and no memory until touched. Each is made when it is
// first claimed, not at the program's start, where setting up every one
// would touch a page of each.
alignas(Stream) unsigned char table_bytes[kMaxStreams][sizeof(Stream)];
int streams_made = 0;

Stream& stream_at(int i) { return *std::launder(reinterpret_cast<Stream*>(table_bytes[i])); }

// A descriptor of the program's own for standard input or output, which
// closing the stream leaves open; -1 when it cannot be had.
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); }

// Why the last failure failed.
int last_failure = 0;

}  // namespace

int note_failure(int error) { return last_failure = error; }

int last_error() { return last_failure; }

void fail_writer(Stream* out, int error) {
  if (!out->writer.failed) out->writer.error = error;
  out->writer.failed = true;
}

Stream* claim(Mode mode) {
  for (int i = 0; i < kMaxStreams; ++i) {
    if (i == streams_made) {
      new (table_bytes[i]) Stream;
      ++streams_made;
    }
    Stream& s = stream_at(i);
    if (s.mode == Mode::kFree) {
      s.mode = mode;
      s.fd = -1;
      s.reader = Reader();
      s.writer = Writer();
      return &s;
    }
  }
  return nullptr;
}

const char* skip_spaces(const char* name) {
  while (*name == ' ') ++name;
  return name;
}

bool names_standard_stream(const char* name) { return std::strcmp(name, kStandardStream) == 0; }

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Stream* open_read(const char* name) {
  int fd;
  struct stat st;
  if (names_standard_stream(name)) {
    show_messages();
    fd = duplicate(STDIN_FILENO);
  } else {
    name = skip_spaces(name);
    // Looked at before it is opened, which may wait (a FIFO), so that the
    // messages so far are shown first, and never in the file.
    if (::stat(name, &st) == 0) keep_messages_out_of(st);
    show_messages();
    do {
      fd = ::open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    note_failure(errno);
    return nullptr;
  }
  Stream* in = nullptr;
  if (::fstat(fd, &st) != 0) {
    note_failure(errno);
  } else if (S_ISDIR(st.st_mode)) {
    note_failure(EISDIR);
  } else {
    keep_messages_out_of(st);
    in = claim(Mode::kRead);
    if (!in) note_failure(EMFILE);
  }
  if (!in) {
    ::close(fd);
    return nullptr;
  }
  in->fd = fd;
  read_no_further_than_at_start(in, st);
  return in;
}

Stream* open_write(const char* name) {
  Stream* out = claim(Mode::kWrite);
  if (!out) {
    note_failure(EMFILE);
    return nullptr;
  }
  struct stat st;
  if (names_standard_stream(name)) {
    keep_messages_off_standard_output();
    show_messages();
    out->fd = duplicate(STDOUT_FILENO);
  } else {
    name = skip_spaces(name);
    if (::stat(name, &st) == 0) keep_messages_out_of(st);
    show_messages();
    out->fd = output_file::open(name, &out->writer.replacement);
  }
  if (out->fd < 0 || ::fstat(out->fd, &st) != 0) {
    note_failure(errno);
    if (out->fd >= 0) output_file::abandon(out->fd, &out->writer.replacement);
    out->mode = Mode::kFree;
    return nullptr;
  }
  keep_messages_out_of(st);
  return out;
}

namespace {

int finish_output(Stream* out, output_file::Sync sync) {
  if (out->fd >= 0) {
    if (flush(out) != 0 || output_file::finish(out->fd, &out->writer.replacement, sync) != 0) {
      fail_writer(out, errno);
    }
    out->fd = -1;
  }
  // The first failure is why, before the sync or close that followed it.
  if (out->writer.failed) note_failure(out->writer.error);
  return out->writer.failed ? -1 : 0;
}

}  // namespace

int finish(Stream* out) { return finish_output(out, output_file::Sync::kNow); }

int close(Stream* stream) {
  int result = 0;
  if (stream->mode == Mode::kWrite) {
    result = finish(stream);
    if (result == 0) {
      result = output_file::install(&stream->writer.replacement);
      if (result != 0) note_failure(errno);
    } else {
      output_file::abandon(-1, &stream->writer.replacement);
    }
  } else if (::close(stream->fd) != 0) {
    note_failure(errno);
    result = -1;
  }
  stream->mode = Mode::kFree;
  stream->fd = -1;
  return result;
}

void discard(Stream* out) {
  output_file::abandon(out->fd, &out->writer.replacement);
  out->mode = Mode::kFree;
  out->fd = -1;
}

int keep(Stream* out) {
  const bool finished = finish_output(out, output_file::Sync::kWithTheKept) == 0;
  const bool kept = finished && output_file::keep(&out->writer.replacement);
  if (!finished) output_file::abandon(-1, &out->writer.replacement);
  out->mode = Mode::kFree;
  return kept ? 0 : finished ? kTooManyKept : -1;
}

int install_kept() {
  if (output_file::install_kept() == 0) return 0;
  note_failure(errno);
  return -1;
}

void discard_kept() { output_file::remove_kept(); }

int open_stream_count() {
  int count = 0;
  for (int i = 0; i < streams_made; ++i) count += stream_at(i).mode != Mode::kFree;
  return count;
}

}  // namespace dos
