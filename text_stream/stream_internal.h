// The stream itself and what the parts of the stream layer share: internal
// to text_stream/. Callers see only `struct Stream;` and the functions of
// text_stream.h, format.h and console.h.
#ifndef TEXT_STREAM_STREAM_INTERNAL_H_
#define TEXT_STREAM_STREAM_INTERNAL_H_

#include <cstddef>
#include <limits>

#include <sys/stat.h>
#include <sys/types.h>

#include "text_stream/format.h"
#include "text_stream/output_file_internal.h"
#include "text_stream/text_stream.h"

namespace dos {

enum class Mode { kFree, kRead, kWrite };

// Why a reader gives no more lines.
enum class ReadState { kOpen, kEnd, kError };

// What the file has left to give.
enum class Source { kMore, kDrained, kFailed };

constexpr off_t kWhole = std::numeric_limits<off_t>::max();

// A reader keeps the line it is reading whole in its buffer, so the buffer
// holds the longest line and one block after it.
constexpr std::size_t kReadBufferSize = kLineBufferSize + kLargeBlockSize;
static_assert(kWriteBlockSize + Format::kSlack <= kReadBufferSize);


// What a reader keeps beside the buffer: buffer[pos, length) is what read(2)
// brought that no line has taken yet. next_cr, next_ctrl_z and next_nul, for
// the readers that need them, are where the next such byte stands: no such
// byte stands in [pos, next_x), and buffer[next_x] is one unless next_x is at
// or past the bytes searched so far. They are searched only when asked for,
// from where the last search stopped. `unread` is what the file may still
// give: all of it, unless messages of this run go into it (console.h).
struct Reader {
  ReadState state = ReadState::kOpen;
  Source source = Source::kMore;
  std::size_t pos = 0;
  std::size_t length = 0;
  std::size_t next_cr = 0;
  std::size_t next_ctrl_z = 0;
  std::size_t next_nul = 0;
  off_t unread = kWhole;
  std::size_t block = kBlockSize;  // bytes asked for per read
};

// What a writer keeps beside the buffer: buffer[0, length) waits to be
// written. Once a write fails the stream drops what it is given and close()
// reports the failure. An eager writer writes out what it is given at the
// end of every call (messages on a terminal). `replacement` says where the
// output is put at close().
struct Writer {
  std::size_t length = 0;
  bool failed = false;
  int error = 0;  // errno of the first failure, once failed
  bool eager = false;
  output_file::Replacement replacement;
};

struct Stream {
  Mode mode = Mode::kFree;
  int fd = -1;
  Reader reader;  // while mode is kRead
  Writer writer;  // while mode is kWrite
  char buffer[kReadBufferSize];  // the reader's bytes, or the writer's
  char line[kLineBufferSize];    // lines the exact reader copies
};

// stream.cc: the table of streams and names.

// Notes `error` (an errno value) as last_error()'s, and returns it.
int note_failure(int error);
// Marks the writer failed, for `error` unless it failed before.
void fail_writer(Stream* out, int error);

// A free stream of the table, set up afresh, or null when all are in use.
Stream* claim(Mode mode);
const char* skip_spaces(const char* name);
bool names_standard_stream(const char* name);
bool same_inode(const struct stat& a, const struct stat& b);

// console.cc: the messages stream.

// Moves the messages off standard output, and then off standard error, when
// either is the file `file` describes, unless that is a character device
// (a terminal, /dev/null), where they lose nothing.
void keep_messages_out_of(const struct stat& file);
// Refuses standard output to the messages, which then go to standard error.
void keep_messages_off_standard_output();
// Writes out what the messages stream holds, so that every message so far
// is shown before the program opens or waits on another file.
void show_messages();
// Limits what `in`, just opened on `file`, may read when the file was
// standard output or standard error from the start (console.h says why).
void read_no_further_than_at_start(Stream* in, const struct stat& file);

// writer.cc: the write path.

// Writes `count` bytes straight to the file, as many calls as it takes;
// a failure marks the stream.
void write_through(Stream* out, const char* bytes, std::size_t count);
// Writes out the buffered bytes.
void drain(Stream* out);

}  // namespace dos

#endif  // TEXT_STREAM_STREAM_INTERNAL_H_
