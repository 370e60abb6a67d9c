// DOS text streams on a system without a text mode.
//
// Both programs read and write every file, and standard output, through this
// layer. It keeps the behaviour of DOS text files:
//   - writing turns each "\n" into CR LF and changes no other byte;
//   - reading drops each CR and delivers the byte after it unchanged, so CR LF
//     reads as LF and CR CR LF as CR LF;
//   - a Ctrl-Z read as the first byte of a line read ends the file; inside a
//     line it ends that read, and the next read goes on after it.
//
// Streams come from a small fixed table and carry their own buffers, so
// opening, reading and writing take nothing from the heap and make no system
// call per line. Every file is read with read(2) into the stream's buffer,
// so every byte delivered was in the file when it was read, and a file that
// shrinks or grows while it is read ends where read(2) says. A line is read
// in place, as a view into the buffer; only a line that needs the rules byte
// by byte (a lone CR, a CR before another CR, a Ctrl-Z) is copied, by the
// exact reader read_line() with a buffer of its own.
//
// An output is never left half written: a regular file is written to a new
// file beside it and put in its place by close() once it is whole
// (text_stream/output_file.h says where this does not apply). Messages never
// go into a file that the program reads or writes.
#ifndef TEXT_STREAM_TEXT_STREAM_H_
#define TEXT_STREAM_TEXT_STREAM_H_

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

namespace dos {

constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = '\x1a';

// Size of the line buffer each program reads its input through: a read into
// it takes at most 1,048,575 bytes, counting the newline, so that real lines
// (a browser export's icons, a bookmarklet) arrive whole. Static buffers of
// this size cost memory only where a line has touched them.
#ifdef TEXT_STREAM_LINE_BUFFER_SIZE
constexpr int kLineBufferSize = TEXT_STREAM_LINE_BUFFER_SIZE;  // fuzz builds
#else
constexpr int kLineBufferSize = 1 << 20;
#endif

// A UTF-8 byte order mark, as a Windows editor puts it at the start of a file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkLength = sizeof kByteOrderMark - 1;

// Bytes read per system call, and bytes gathered before each write. Large
// writes cost the kernel less; reads stay small so that a small input touches
// as much memory as a large one. The fuzz build makes both small, so that
// lines cross block boundaries everywhere.
#ifdef TEXT_STREAM_BLOCK_SIZE
constexpr std::size_t kBlockSize = TEXT_STREAM_BLOCK_SIZE;
constexpr std::size_t kWriteBlockSize = TEXT_STREAM_BLOCK_SIZE;
#else
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kWriteBlockSize = 256 * 1024;
#endif

// How many streams can be open at once, standard output not counted.
constexpr int kMaxStreams = 16;

struct Stream;

// Opens the file for reading. Spaces at the start of the name are skipped.
// A regular file that was standard output or standard error when the
// program began is read no further than its size then: what stands after
// it can only be the program's own messages. Returns null when the file
// does not exist, cannot be read, is a directory, or every stream is in use.
Stream* open_read(const char* name);

// Opens the file for writing: what is written replaces the file's bytes
// when close() succeeds, and a file that does not exist is created then.
// Until then a regular file keeps its bytes; anything else (a device, a
// FIFO, /dev/stdout, a file with other hard links or in a directory where
// no file can be created) is emptied at once and written in place. Spaces
// at the start of the name are skipped. Returns null when it cannot be
// opened.
Stream* open_write(const char* name);

// Makes the standard streams and signals safe for the run: a closed
// descriptor 0, 1 or 2 is opened on /dev/null, so that no file the program
// opens takes its place; SIGPIPE and SIGXFSZ are ignored, so that a reader
// that goes away or a file size limit makes a write fail instead of ending
// the run; SIGHUP, SIGINT and SIGTERM remove the outputs not yet in place
// before they end it; and what standard output and error are is noted, for
// open_read(). Called once, first thing in main().
void guard_standard_streams();

// The messages stream: standard output as a text stream, standard error
// once standard output is found to be a file the program reads or writes
// (`prog list book.htm >> list`), and nowhere once standard error is one
// too; a character device, a terminal among them, is never such a file. On
// a terminal every message is shown at once; otherwise what is written is
// shown before the program opens or reads a file. A failed write to it
// only stops further messages. It is never closed; the program flushes it
// when it ends.
Stream* messages();

// The warnings stream: standard error as a text stream, each warning written
// at once after the messages before it, and nowhere once standard error is
// found to be a file the program reads or writes. For what a successful run
// still has to say, which must not mix with standard output.
Stream* warnings();

// Keeps the messages out of the file `name`, if it exists, as open_read()
// and open_write() do for each file they open. A caller that knows a file
// of the run before it opens it says so first, so that no message shown
// before the file is opened goes into it.
void keep_messages_out_of(const char* name);

// Passes over a byte order mark that stands as the first bytes of the stream,
// as read from the file, before any other rule. Call it right after opening;
// a read error it meets is reported by the next read_line().
void skip_byte_order_mark(Stream* in);

// One line as read, in place in the stream: what read_line() would deliver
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
// end of the file and -1 on a read error, as read_line() does.
int read_line(Stream* in, Line* line, char mark = '\n');

// Reads the next stretch of the file's text, for a reader that joins lines:
// what read_line() would deliver as the texts of its lines, one after the
// other, is what these stretches give, in as few pieces as the buffer
// allows. A stretch is taken in place: one or more whole lines, or the
// bytes up to a CR that an LF follows; or else it is the text of one line as
// read_line() delivers it. Returns its length, 0 at the end of
// the file and -1 on a read error. `text` stays valid until the next read.
int read_text(Stream* in, std::string_view* text);

// Reads one line into `line`, which holds `size` bytes (at least 2): at most
// size - 1 bytes, stopping after a newline, with the text-mode rules above
// applied, and a terminating zero after them. Bytes are delivered as they are,
// NUL included. Returns the number of bytes delivered, 0 at the end of the
// file, -1 on a read error. Once it has returned 0 or -1 it returns the same
// again. This is the exact reader, a byte at a time where the rules act; the
// view reader hands it the lines it cannot take in place.
int read_line(Stream* in, char* line, int size);

// Passes over the lines that read_line() would deliver in which no `lead` byte
// is followed by `first` or `second`. It stops at the start of the first line
// that may hold such a pair, a Ctrl-Z or a CR that no LF follows (which change
// what is delivered), or that goes on past the buffered block, so what
// read_line() delivers next is what it would have delivered anyway, but for
// the lines passed over. A CR before an LF is dropped without joining bytes,
// so CR LF lines are passed over too. Scanning a block at a time, it lets a
// caller look only at the lines that can matter to it.
void skip_lines_without(Stream* in, char lead, char first, char second);

// Writes `count` bytes, each "\n" as CR LF. A failed write is remembered and
// reported by close().
void write_bytes(Stream* out, const char* bytes, std::size_t count);

// Writes a zero-terminated text, each "\n" as CR LF.
void write_text(Stream* out, const char* text);

// A value for write_format: a text, a field or a whole number. A text, such as
// a command-line argument, may hold newlines and is converted as
// write_text() does. A field is a stretch of a line as read, which holds no
// newline, so it is copied as it stands.
class FormatArg {
 public:
  enum class Kind : unsigned char { kText, kField, kNumber };

  FormatArg(const char* text) : kind_(Kind::kText), text_(text ? text : "") {}
  FormatArg(std::string_view field)
      : kind_(Kind::kField), text_(field.data()), length_(field.size()) {}
  FormatArg(int number) : kind_(Kind::kNumber), number_(number) {}
  FormatArg(long number) : kind_(Kind::kNumber), number_(number) {}

  Kind kind() const { return kind_; }
  const char* text() const { return text_; }
  std::size_t length() const { return length_; }
  long number() const { return number_; }

 private:
  Kind kind_;
  const char* text_ = "";
  std::size_t length_ = 0;
  long number_ = 0;
};

// A format: a string literal in which each "%s" and "%d" stands for a value
// and each "\n" for a line end; any other "%" is a plain byte. It is taken
// apart when the program is compiled, with its line ends already written as
// CR LF, so writing it costs no parsing, and a text that is not a literal can
// never be used as one.
class Format {
 public:
  enum class Kind : unsigned char { kPlain, kText, kNumber };
  struct Piece {
    Kind kind;
    unsigned char begin;    // offset in bytes(), for kPlain
    unsigned char length;
  };
  static constexpr int kMaxPieces = 12;
  static constexpr std::size_t kMaxBytes = 128;
  static constexpr std::size_t kSlack = 32;  // bytes readable after the last

  template <std::size_t N>
  consteval Format(const char (&text)[N]) {
    std::size_t i = 0;
    while (i + 1 < N) {
      if (is_conversion(text, i)) {
        add(text[i + 1] == 's' ? Kind::kText : Kind::kNumber, 0);
        i += 2;
        continue;
      }
      const std::size_t begin = size_;
      for (; i + 1 < N && !is_conversion(text, i); ++i) {
        if (text[i] == '\n') put('\r');
        put(text[i]);
      }
      add(Kind::kPlain, begin);
    }
  }

  constexpr const char* bytes() const { return bytes_; }
  constexpr std::size_t plain_length() const { return size_; }  // all plain bytes
  constexpr const Piece* begin() const { return pieces_; }
  constexpr const Piece* end() const { return pieces_ + count_; }
  constexpr int size() const { return count_; }
  constexpr int conversions(Kind kind) const {
    int count = 0;
    for (const Piece& piece : *this) count += piece.kind == kind;
    return count;
  }

 private:
  static consteval bool is_conversion(const char* text, std::size_t i) {
    return text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd');
  }
  consteval void put(char byte) {
    if (size_ == kMaxBytes) throw "a format of more than kMaxBytes bytes";
    bytes_[size_++] = byte;
  }
  consteval void add(Kind kind, std::size_t begin) {
    if (count_ == kMaxPieces) throw "a format of more than kMaxPieces pieces";
    pieces_[count_++] = {kind, static_cast<unsigned char>(begin),
                         static_cast<unsigned char>(kind == Kind::kPlain ? size_ - begin : 0)};
  }

  char bytes_[kMaxBytes + kSlack] = {};
  std::size_t size_ = 0;
  Piece pieces_[kMaxPieces] = {};
  int count_ = 0;
};

// Writes `format` with each "%s" and "%d" replaced by the next value of
// `args` (a text, a field, or a signed decimal number) and each "\n" as CR
// LF. A missing value writes nothing. A line of fields that fits the buffer is
// written with one bounds check.
void write_format(Stream* out, const Format& format,
                  std::initializer_list<FormatArg> args);

// Where `count` bytes, and Format::kSlack bytes after them, can be written
// straight into the output buffer, which is written out first when they do
// not fit after what it holds; null when the stream has failed or `count` is
// more than a buffer holds. wrote_to() then takes the bytes up to `end`.
char* write_room(Stream* out, std::size_t count);
void wrote_to(Stream* out, char* end);

namespace detail {

template <std::size_t N>
inline void copy_fixed(char* to, const char* from) {
  char block[N];
  std::memcpy(block, from, N);
  std::memcpy(to, block, N);
}

// Copies `count` bytes, a few at a time, with no call and without touching a
// byte past either end.
inline void copy_field(char* to, const char* from, std::size_t count) {
  if (count >= 16) {
    for (std::size_t i = 0; i + 16 < count; i += 16) copy_fixed<16>(to + i, from + i);
    copy_fixed<16>(to + count - 16, from + count - 16);
  } else if (count >= 8) {
    copy_fixed<8>(to, from);
    copy_fixed<8>(to + count - 8, from + count - 8);
  } else if (count >= 4) {
    copy_fixed<4>(to, from);
    copy_fixed<4>(to + count - 4, from + count - 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

template <const Format& kFormat, std::size_t... kPiece>
[[gnu::always_inline]] inline char* put_pieces(char* to, const std::string_view* field,
                                               std::index_sequence<kPiece...>) {
  (
      [&] {
        constexpr Format::Piece piece = kFormat.begin()[kPiece];
        if constexpr (piece.kind == Format::Kind::kPlain) {
          // One load and store of the size that holds the piece.
          constexpr std::size_t kBlock = piece.length <= 8 ? 8 : piece.length <= 16 ? 16 : Format::kSlack;
          if constexpr (piece.length <= Format::kSlack) {
            copy_fixed<kBlock>(to, kFormat.bytes() + piece.begin);
          } else {
            std::memcpy(to, kFormat.bytes() + piece.begin, piece.length);
          }
          to += piece.length;
        } else {
          copy_field(to, field->data(), field->size());
          to += field->size();
          ++field;
        }
      }(),
      ...);
  return to;
}

}  // namespace detail

// write_format() for a format fixed when the program is compiled and values
// that are all fields, as a list line's are: the pieces are laid down one
// after the other with no search and no call. `kFormat` holds a "%s" for
// each field and no "%d".
template <const Format& kFormat, typename... Fields>
  requires(std::is_same_v<Fields, std::string_view> && ...)
[[gnu::always_inline]] inline void write_fields(Stream* out, const Fields&... fields) {
  static_assert(kFormat.conversions(Format::Kind::kText) == sizeof...(Fields) &&
                kFormat.conversions(Format::Kind::kNumber) == 0);
  const std::string_view values[] = {fields...};
  std::size_t count = kFormat.plain_length();
  for (const std::string_view value : values) count += value.size();
  char* to = write_room(out, count);
  if (!to) return write_format(out, kFormat, {fields...});
  wrote_to(out, detail::put_pieces<kFormat>(to, values,
                                            std::make_index_sequence<kFormat.size()>()));
}

// Writes out what is buffered. Returns 0, or -1 when a write has failed since
// the stream was opened.
int flush(Stream* out);

// Makes an output ready to be put in place: writes out what is buffered,
// syncs it to the disk and closes its file. Returns 0, or -1 when any of
// that fails or a write failed before. A program with several outputs
// finishes each before it closes any, so that a failure found late leaves
// every old file as it was.
int finish(Stream* out);

// Closes the stream and releases it, whatever happens; an output is
// finished, unless it was, and put in place. Returns -1 when buffered bytes cannot be written, an earlier write
// failed, or the output cannot be synced, closed or put in place, which
// leaves the old file as it was; 0 otherwise.
int close(Stream* stream);

// Closes an output and releases it without putting it in place, for a run
// that failed: the old file keeps every byte (one written in place keeps
// what was written).
void discard(Stream* out);

// Number of streams open now, standard output not counted.
int open_stream_count();

// True when both names, opened as this layer opens them, reach one file, so
// that writing the one would destroy or feed back into the other: the same
// device and inode when either exists (another spelling, a link); when
// neither exists, the same entry of the same directory, since creating the
// one creates the other (a dangling symbolic link stands for the entry it
// points to). An empty name is never the same as anything, and neither is a
// character device: two names of a terminal or of /dev/null lose nothing.
// When it cannot be told (a loop of links, a path too long to follow, any
// error but "does not exist"), the names count as the same.
bool same_file(const char* first, const char* second);

}  // namespace dos

#endif  // TEXT_STREAM_TEXT_STREAM_H_
