#include "text_stream/console.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_stream/output_file_internal.h"
#include "text_stream/stream_internal.h"

namespace dos {

namespace {

// The messages stream and the warnings stream, with their buffers: zero until
// used, so they take no room in the program file and no memory until
// touched.
Stream console_stream;
Stream warning_stream;

// Standard output and standard error, by descriptor, once found to be a
// file that the run reads or writes: messages go to neither.
bool refused[STDERR_FILENO + 1];

// Standard output and standard error as the program found them, when they
// are regular files. Messages may have gone into one before the program
// knew that it also reads it (a list that only an include line names), so
// such a file is read no further than its size at the start.
struct StartingFile {
  bool regular = false;
  struct stat st;
};
StartingFile starting_files[STDERR_FILENO + 1];

// Messages go to standard output, or else to standard error, or nowhere. On
// a terminal each is shown as soon as it is written.
void point_messages_at(int fd) {
  console_stream.fd = fd;
  console_stream.writer.eager = ::isatty(fd);
}

Stream* console() {
  if (console_stream.mode == Mode::kFree) {
    console_stream.mode = Mode::kWrite;
    point_messages_at(STDOUT_FILENO);
  }
  return &console_stream;
}

// Points the messages at the first standard stream not refused, or drops
// them when both are.
void follow_refusals() {
  Stream* out = console();
  if (!refused[STDOUT_FILENO]) return;
  if (refused[STDERR_FILENO]) {
    out->writer.failed = true;
  } else if (out->fd != STDERR_FILENO) {
    point_messages_at(STDERR_FILENO);
  }
}

}  // namespace

void keep_messages_out_of(const struct stat& file) {
  if (S_ISCHR(file.st_mode)) return;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && same_inode(st, file)) refused[fd] = true;
  }
  follow_refusals();
}

void keep_messages_off_standard_output() {
  refused[STDOUT_FILENO] = true;
  follow_refusals();
}

void show_messages() {
  if (console_stream.writer.length > 0) {
    write_through(&console_stream, console_stream.buffer, console_stream.writer.length);
    console_stream.writer.length = 0;
  }
}

void read_no_further_than_at_start(Stream* in, const struct stat& file) {
  for (const StartingFile& start : starting_files) {
    if (start.regular && same_inode(start.st, file) && start.st.st_size < in->reader.unread) {
      in->reader.unread = start.st.st_size;
    }
  }
}

void guard_standard_streams() {
  // A reader that goes away, or a file size limit, makes a write fail, which
  // the program reports; neither ends the run unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  output_file::remove_new_files_on_signals();
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // open() takes the lowest free descriptor, which is fd itself.
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    StartingFile& file = starting_files[fd];
    file.regular = ::fstat(fd, &file.st) == 0 && S_ISREG(file.st.st_mode);
  }
}

Stream* messages() { return console(); }

Stream* warnings() {
  show_messages();
  warning_stream.mode = Mode::kWrite;
  warning_stream.fd = STDERR_FILENO;
  warning_stream.writer.eager = true;
  warning_stream.writer.failed = refused[STDERR_FILENO];
  return &warning_stream;
}

void keep_messages_out_of(const char* name, Use use) {
  struct stat st;
  if (!names_standard_stream(name)) {
    if (::stat(skip_spaces(name), &st) == 0) keep_messages_out_of(st);
  } else if (use == Use::kWrite) {
    keep_messages_off_standard_output();
  } else if (::fstat(STDIN_FILENO, &st) == 0) {
    keep_messages_out_of(st);
  }
}

}  // namespace dos
