// DOS text streams on a system without a text mode: opening, reading and
// writing files with the rules of text_stream/text_mode.h. Both programs
// read and write every file, and standard output, through this layer;
// formatted writes are in text_stream/format.h, runs of plain lines read at
// once in text_stream/plain_lines.h, the messages stream in
// text_stream/console.h, file identity in text_stream/same_file.h.
//
// Streams come from a small fixed table and carry their own buffers, so
// opening, reading and writing take nothing from the heap and make no system
// call per line. Every file is read with read(2) into the stream's buffer,
// so every byte delivered was in the file when it was read, and a file that
// shrinks or grows while it is read ends where read(2) says. A line is read
// in place, as a view into the buffer; only a line that needs the rules byte
// by byte (a lone CR, a CR before another CR, a Ctrl-Z) is copied, by the
// exact reader copy_line() into a buffer of the stream's own.
//
// An output is never left half written: a regular file is written to a new
// file and put in its place by close() once it is whole, renamed over it
// or copied into it (text_stream/output_file_internal.h says which, and
// where this does not apply). Messages never go into a file that the
// program reads or writes.
#ifndef TEXT_STREAM_TEXT_STREAM_H_
#define TEXT_STREAM_TEXT_STREAM_H_

#include <cstddef>
#include <string_view>

#include "text_stream/text_mode.h"

namespace dos {

// The name that stands for standard input in open_read() and for standard
// output in open_write(); "./-" names a file. Written in place, standard
// output then carries no messages.
constexpr char kStandardStream[] = "-";

// How a program uses a file it names.
enum class Use : unsigned char { kRead, kWrite };

// How many streams can be open at once, standard output not counted.
constexpr int kMaxStreams = 16;

struct Stream;

// Opens the file for reading. Spaces at the start of the name are skipped.
// A regular file that was standard output or standard error when the
// program began is read no further than its size then: what stands after
// it can only be the program's own messages. Returns null when the file
// does not exist, cannot be read, is a directory, or every stream is in use.
Stream* open_read(const char* name);

// Makes every later read of `in` ask for kLargeBlockSize bytes rather than
// kBlockSize: fewer system calls for a large input read once from start to
// end, at the cost of the memory they fill.
void read_in_large_blocks(Stream* in);

// Opens the file for writing: what is written replaces the file's bytes
// when close() succeeds, and a file that does not exist is created then.
// Until then a regular file keeps its bytes, also one that is written in
// place (with other hard links, say: text_stream/output_file.h); what has
// no old bytes to keep (a device, a FIFO, a pipe or an empty file reached
// through /dev/stdout) is written as the run goes. Spaces at the start of
// the name are skipped. Returns null when it cannot be opened.
Stream* open_write(const char* name);

// Passes over a byte order mark that stands as the first bytes of the stream,
// as read from the file, before any other rule. Call it right after opening;
// a read error it meets is reported by the next read.
void skip_byte_order_mark(Stream* in);

// One line as read, in place in the stream: what copy_line() would deliver
// through a buffer of kLineBufferSize bytes is its `length` bytes, NUL
// included, and then a newline when `newline` says one ended it. The newline
// itself, or the CR LF that reads as one, is not among the bytes, so a line
// that ends in CR LF is taken in place as one that ends in LF is. `bytes`
// may be changed by the caller, the byte at `length` too when `newline` is
// set (a zero written over a separator, say), and stays valid until the next
// read from the same stream.
struct Line {
  char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t text_length = 0;  // the bytes before the first NUL, which ends
                                // the line's text for every later step
  std::size_t mark = 0;         // where the first mark byte of the text
                                // stands, text_length when none does
  bool newline = false;

  std::string_view text() const { return {bytes, text_length}; }
};

// Reads the next line as a view, finding in the same pass where the first
// `mark` byte of its text stands (a field separator, say; a newline finds
// none). Returns the number of bytes delivered, the newline counted, 0 at the
// end of the file and -1 on a read error, as copy_line() does.
int read_line(Stream* in, Line* line, char mark = '\n');

// Reads the next stretch of the file's text, for a reader that joins lines:
// what copy_line() would deliver as the texts of its lines, one after the
// other, is what these stretches give, in as few pieces as the buffer
// allows. A stretch is taken in place: one or more whole lines, or the
// bytes up to a CR that an LF follows; or else it is the text of one line as
// copy_line() delivers it. With CrLf::kTakenOut, the CR of each CR LF is
// taken out in the buffer (the bytes after it moved up over it) rather than
// end a stretch: the same text, in fewer and longer stretches, for a reader
// that pays for each one. Returns its length, 0 at the end of the file and
// -1 on a read error. `text` stays valid until the next read.
enum class CrLf : unsigned char { kEndsStretch, kTakenOut };
int read_text(Stream* in, std::string_view* text, CrLf cr_lf = CrLf::kEndsStretch);

// Copies one line into `line`, which holds `size` bytes (at least 2): at most
// size - 1 bytes, stopping after a newline, with the text-mode rules
// applied, and a terminating zero after them. Bytes are delivered as they are,
// NUL included. Returns the number of bytes delivered, 0 at the end of the
// file, -1 on a read error. Once it has returned 0 or -1 it returns the same
// again. This is the exact reader, a byte at a time where the rules act; the
// view reader hands it the lines it cannot take in place.
int copy_line(Stream* in, char* line, int size);

// Passes over the lines that copy_line() would deliver in which no `lead` byte
// is followed by `first` or `second`. It stops at the start of the first line
// that may hold such a pair, a Ctrl-Z or a CR that no LF follows (which change
// what is delivered), or that goes on past the buffered block, so what a
// read delivers next is what it would have delivered anyway, but for
// the lines passed over. A CR before an LF is dropped without joining bytes,
// so CR LF lines are passed over too. Scanning a block at a time, it lets a
// caller look only at the lines that can matter to it.
void skip_lines_without(Stream* in, char lead, char first, char second);

// Writes `count` bytes, each "\n" as CR LF. A failed write is remembered and
// reported by close().
void write_bytes(Stream* out, const char* bytes, std::size_t count);

// Writes a zero-terminated text, each "\n" as CR LF.
void write_text(Stream* out, const char* text);

// Writes out what is buffered. Returns 0, or -1 when a write has failed since
// the stream was opened.
int flush(Stream* out);

// Makes an output ready to be put in place: writes out what is buffered,
// syncs it to the disk when it replaces old bytes and closes its file.
// Returns 0, or -1 when any of that fails or a write failed before. A
// program with several outputs finishes each before it closes any, so that
// a failure found late leaves every old file as it was.
int finish(Stream* out);

// Closes the stream and releases it, whatever happens; an output is
// finished, unless it was, and put in place. Returns -1 when buffered bytes
// cannot be written, an earlier write failed, or the output cannot be
// synced, closed or put in place, which leaves the old file as it was; 0
// otherwise.
int close(Stream* stream);

// Closes an output and releases it without putting it in place, for a run
// that failed: the old file keeps every byte (one written as the run goes
// keeps what was written).
void discard(Stream* out);

// Finishes an output and releases its stream, keeping it to be put in place
// later by install_kept() with every other output kept, so that a program
// can write more outputs than it has streams and still put none in place
// before all are whole. Kept outputs that replace old bytes are synced
// together, by one sync of their file system, when they are put in place.
// Returns 0, -1 when finishing fails, or kTooManyKept when the room for the
// names of kept outputs (about 25,000 short ones) is full; the output is
// then removed (one written as the run goes keeps what was written).
constexpr int kTooManyKept = -2;
int keep(Stream* out);

// Puts every output kept in place, in the order they were kept. Returns 0,
// or -1 when one cannot be put in place: it and those kept after it are
// removed.
int install_kept();

// Removes every output kept, for a run that failed.
void discard_kept();

// Why the last failure this layer reported happened, as an errno value for
// strerror(): an open that returned null (EISDIR for a directory, EMFILE
// when every stream is in use), a read that met an error, or a finish(),
// close(), keep() or install_kept() that returned -1. For an output whose
// write failed (ENOSPC on a full disk, EFBIG past a size limit), it is that
// write's error, not the sync or close after it. 0 before any failure; a
// later success leaves it as it is, so it is read right after the call
// that failed.
int last_error();

}  // namespace dos

#endif  // TEXT_STREAM_TEXT_STREAM_H_
