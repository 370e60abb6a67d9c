#include "text_stream/text_stream.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_stream/output_file.h"

namespace dos {

namespace {

enum class Mode { kFree, kRead, kWrite };

// Why a reader gives no more lines.
enum class ReadState { kOpen, kEnd, kError };

// What the file has left to give.
enum class Source { kMore, kDrained, kFailed };

constexpr off_t kWhole = std::numeric_limits<off_t>::max();

// A reader keeps the line it is reading whole in its buffer, so the buffer
// holds the longest line and one block after it.
constexpr std::size_t kReadBufferSize = kLineBufferSize + kBlockSize;
static_assert(kWriteBlockSize + Format::kSlack <= kReadBufferSize);

}  // namespace

struct Stream {
  Mode mode = Mode::kFree;
  int fd = -1;

  // Reader: buffer[pos, length) is what read(2) brought that no line has
  // taken yet. next_cr, next_ctrl_z and next_nul, for the readers that need
  // them, are where the next such byte stands: no such byte stands in
  // [pos, next_x), and buffer[next_x] is one unless next_x is at or past the
  // bytes searched so far. They are searched only when asked for, from where
  // the last search stopped.
  ReadState read_state = ReadState::kOpen;
  Source source = Source::kMore;
  std::size_t pos = 0;
  std::size_t length = 0;
  std::size_t next_cr = 0;
  std::size_t next_ctrl_z = 0;
  std::size_t next_nul = 0;
  // What the file may still give: all of it, unless messages of this run
  // go into it (below).
  off_t unread = kWhole;

  // Writer: buffer[0, length) waits to be written. Once a write fails the
  // stream drops what it is given and close() reports the failure. An eager
  // writer writes out what it is given at the end of every call (messages
  // on a terminal). `replacement` says where the output is put at close().
  bool write_failed = false;
  bool eager = false;
  output_file::Replacement replacement;

  char buffer[kReadBufferSize];
  char line[kLineBufferSize];  // lines the exact reader copies
};

namespace {

// The streams and the messages stream, with their buffers: zero until used,
// so they take no room in the program file and no memory until touched.
Stream table[kMaxStreams];
Stream console_stream;
Stream warning_stream;  // standard error alone, written at once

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
  console_stream.eager = ::isatty(fd);
}

Stream* console() {
  if (console_stream.mode == Mode::kFree) {
    console_stream.mode = Mode::kWrite;
    point_messages_at(STDOUT_FILENO);
  }
  return &console_stream;
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves the messages off standard output, and then off standard error, when
// either is the file `file` describes, unless that is a character device
// (a terminal, /dev/null), where they lose nothing.
void keep_messages_out_of(const struct stat& file) {
  if (S_ISCHR(file.st_mode)) return;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && same_inode(st, file)) refused[fd] = true;
  }
  Stream* out = console();
  if (!refused[STDOUT_FILENO]) return;
  if (!refused[STDERR_FILENO]) {
    if (out->fd != STDERR_FILENO) point_messages_at(STDERR_FILENO);
  } else {
    out->write_failed = true;
  }
}

const char* skip_spaces(const char* name) {
  while (*name == ' ') ++name;
  return name;
}

// A free stream of the table, set up afresh, or null when all are in use.
Stream* claim(Mode mode) {
  for (Stream& s : table) {
    if (s.mode == Mode::kFree) {
      s.mode = mode;
      s.fd = -1;
      s.read_state = ReadState::kOpen;
      s.source = Source::kMore;
      s.pos = s.length = s.next_cr = s.next_ctrl_z = s.next_nul = 0;
      s.unread = kWhole;
      s.write_failed = s.eager = false;
      return &s;
    }
  }
  return nullptr;
}

std::size_t find(const Stream* in, char byte, std::size_t from) {
  const void* hit = std::memchr(in->buffer + from, byte, in->length - from);
  return hit ? static_cast<const char*>(hit) - in->buffer : in->length;
}

// The offset of the next `byte` at or after pos, or length: `cached` when it
// holds one, else searched from pos or from where the last search ended.
inline std::size_t next(const Stream* in, std::size_t* cached, char byte) {
  if (*cached < in->pos) {
    *cached = find(in, byte, in->pos);
  } else if (*cached < in->length && in->buffer[*cached] != byte) {
    *cached = find(in, byte, *cached);
  }
  return *cached;
}

// The offset of the next CR or Ctrl-Z at or after pos, or length.
std::size_t next_special(Stream* in) {
  const std::size_t cr = next(in, &in->next_cr, kCarriageReturn);
  const std::size_t ctrl_z = next(in, &in->next_ctrl_z, kCtrlZ);
  return cr < ctrl_z ? cr : ctrl_z;
}

ssize_t read_some(int fd, char* into, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, into, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

void write_through(Stream* out, const char* bytes, std::size_t count);

// Writes out what the messages stream holds, so that every message so far
// is shown before the program opens or waits on another file.
void show_messages() {
  if (console_stream.length > 0) {
    write_through(&console_stream, console_stream.buffer, console_stream.length);
    console_stream.length = 0;
  }
}

// Reads what the file gives next into buffer[length, length + kBlockSize).
// Returns false when it gave nothing, with the source marked.
bool more(Stream* in) {
  show_messages();
  const std::size_t count = in->unread < static_cast<off_t>(kBlockSize)
                                ? static_cast<std::size_t>(in->unread)
                                : kBlockSize;
  const ssize_t got = count > 0 ? read_some(in->fd, in->buffer + in->length, count) : 0;
  if (got <= 0) {
    in->source = got == 0 ? Source::kDrained : Source::kFailed;
    return false;
  }
  in->length += static_cast<std::size_t>(got);
  if (in->unread != kWhole) in->unread -= got;
  return true;
}

// Brings the next block once every buffered byte is taken. Returns false,
// with the state set, at the end of the file or on an error.
bool refill(Stream* in) {
  in->pos = in->length = in->next_cr = in->next_ctrl_z = in->next_nul = 0;
  if (in->source == Source::kMore && more(in)) return true;
  in->read_state = in->source == Source::kFailed ? ReadState::kError : ReadState::kEnd;
  return false;
}

// Keeps the line begun at pos whole and brings the next block after it: the
// line moves to the buffer's start first.
void extend(Stream* in) {
  if (in->pos > 0) {
    const std::size_t shift = in->pos;
    std::memmove(in->buffer, in->buffer + shift, in->length - shift);
    in->length -= shift;
    in->pos = in->next_cr = in->next_ctrl_z = in->next_nul = 0;  // searched anew
  }
  more(in);
}

// The first `lead` in [p, end - 1) that `first` or `second` follows, the
// first Ctrl-Z, or the first CR that no LF follows, whichever comes first;
// end when there is none. The byte at end - 1 is never judged. This is the
// plain version; the vector versions below pass over the bytes that cannot
// stop it and hand the rest to it.
const char* find_stop_bytes(const char* p, const char* end, char lead, char first, char second) {
  for (; end - p > 1; ++p) {
    if ((p[0] == lead && (p[1] == first || p[1] == second)) ||
        (p[0] == kCarriageReturn && p[1] != '\n') || p[0] == kCtrlZ) {
      return p;
    }
  }
  return end;
}

const char* find_stop_sse2(const char* p, const char* end, char lead, char first, char second) {
#if defined(__SSE2__)
  const __m128i leads = _mm_set1_epi8(lead);
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  const __m128i crs = _mm_set1_epi8(kCarriageReturn);
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i ctrl_zs = _mm_set1_epi8(kCtrlZ);
  for (; end - p > 16; p += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i pairs = _mm_and_si128(
        _mm_cmpeq_epi8(here, leads),
        _mm_or_si128(_mm_cmpeq_epi8(after, firsts), _mm_cmpeq_epi8(after, seconds)));
    const __m128i lone_crs =
        _mm_andnot_si128(_mm_cmpeq_epi8(after, lfs), _mm_cmpeq_epi8(here, crs));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(pairs, lone_crs), _mm_cmpeq_epi8(here, ctrl_zs));
    if (int bits = _mm_movemask_epi8(hits)) return p + __builtin_ctz(bits);
  }
#endif
  return find_stop_bytes(p, end, lead, first, second);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TEXT_STREAM_HAS_AVX2 1
__attribute__((target("avx2"))) const char* find_stop_avx2(const char* p, const char* end,
                                                            char lead, char first, char second) {
  const __m256i leads = _mm256_set1_epi8(lead);
  const __m256i firsts = _mm256_set1_epi8(first);
  const __m256i seconds = _mm256_set1_epi8(second);
  const __m256i crs = _mm256_set1_epi8(kCarriageReturn);
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i ctrl_zs = _mm256_set1_epi8(kCtrlZ);
  for (; end - p > 32; p += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i pairs = _mm256_and_si256(
        _mm256_cmpeq_epi8(here, leads),
        _mm256_or_si256(_mm256_cmpeq_epi8(after, firsts), _mm256_cmpeq_epi8(after, seconds)));
    const __m256i lone_crs =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(after, lfs), _mm256_cmpeq_epi8(here, crs));
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(pairs, lone_crs), _mm256_cmpeq_epi8(here, ctrl_zs));
    if (unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(hits))) {
      return p + __builtin_ctz(bits);
    }
  }
  return find_stop_sse2(p, end, lead, first, second);
}
#endif

// The last newline in [begin, end), or null: a portable memrchr, 16 bytes at
// a time from the end.
const char* find_last_newline(const char* begin, const char* end) {
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n');
  for (; end - begin >= 16; end -= 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    if (int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(here, lfs))) {
      return end - 16 + (31 - __builtin_clz(static_cast<unsigned>(bits)));
    }
  }
#endif
  while (end > begin) {
    if (*--end == '\n') return end;
  }
  return nullptr;
}

using FindStop = const char* (*)(const char*, const char*, char, char, char);

// The widest version this processor runs, chosen once.
FindStop choose_find_stop() {
#if defined(TEXT_STREAM_HAS_AVX2)
  if (__builtin_cpu_supports("avx2")) return find_stop_avx2;
#endif
  return find_stop_sse2;
}

const FindStop find_stop = choose_find_stop();

void write_through(Stream* out, const char* bytes, std::size_t count) {
  while (count > 0 && !out->write_failed) {
    ssize_t put = ::write(out->fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      out->write_failed = true;
      break;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

void drain(Stream* out) {
  write_through(out, out->buffer, out->length);
  out->length = 0;
}

void append_slow(Stream* out, const char* bytes, std::size_t count) {
  drain(out);
  if (out->write_failed) return;
  if (count >= kWriteBlockSize) {
    write_through(out, bytes, count);
    return;
  }
  std::memcpy(out->buffer, bytes, count);
  out->length = count;
}

inline void append(Stream* out, const char* bytes, std::size_t count) {
  if (out->length + count <= kWriteBlockSize && !out->write_failed) {
    std::memcpy(out->buffer + out->length, bytes, count);
    out->length += count;
  } else if (!out->write_failed) {
    append_slow(out, bytes, count);
  }
}

void append_number(Stream* out, long number) {
  char digits[24];
  char* p = digits + sizeof digits;
  // Work on the negative value, which holds every long, LONG_MIN included.
  long rest = number < 0 ? number : -number;
  do {
    *--p = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (number < 0) *--p = '-';
  append(out, p, static_cast<std::size_t>(digits + sizeof digits - p));
}

}  // namespace

Stream* open_read(const char* name) {
  name = skip_spaces(name);
  // Looked at before it is opened, which may wait (a FIFO), so that the
  // messages so far are shown first, and never in the file.
  struct stat st;
  if (::stat(name, &st) == 0) keep_messages_out_of(st);
  show_messages();
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  Stream* in = nullptr;
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
    keep_messages_out_of(st);
    in = claim(Mode::kRead);
  }
  if (!in) {
    ::close(fd);
    return nullptr;
  }
  in->fd = fd;
  for (const StartingFile& file : starting_files) {
    if (file.regular && same_inode(file.st, st) && file.st.st_size < in->unread) {
      in->unread = file.st.st_size;
    }
  }
  return in;
}

Stream* open_write(const char* name) {
  name = skip_spaces(name);
  Stream* out = claim(Mode::kWrite);
  if (!out) return nullptr;
  struct stat st;
  if (::stat(name, &st) == 0) keep_messages_out_of(st);
  show_messages();
  out->fd = output_file::open(name, &out->replacement);
  if (out->fd < 0 || ::fstat(out->fd, &st) != 0) {
    if (out->fd >= 0) output_file::abandon(out->fd, &out->replacement);
    out->mode = Mode::kFree;
    return nullptr;
  }
  keep_messages_out_of(st);
  return out;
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
  show_messages();  // what came before is shown first
  if (warning_stream.mode == Mode::kFree) {
    warning_stream.mode = Mode::kWrite;
    warning_stream.fd = STDERR_FILENO;
    warning_stream.eager = true;
  }
  if (refused[STDERR_FILENO]) warning_stream.write_failed = true;
  return &warning_stream;
}

void keep_messages_out_of(const char* name) {
  struct stat st;
  if (::stat(skip_spaces(name), &st) == 0) keep_messages_out_of(st);
}

void skip_byte_order_mark(Stream* in) {
  // A read may bring fewer bytes than asked for (a pipe), so gather three.
  while (in->source == Source::kMore && in->length < kByteOrderMarkLength) {
    more(in);
  }
  if (in->length >= kByteOrderMarkLength &&
      std::memcmp(in->buffer, kByteOrderMark, kByteOrderMarkLength) == 0) {
    in->pos = kByteOrderMarkLength;
  }
}

namespace {

// What one pass over a line's bytes finds: its newline, and before it the
// first CR, the first NUL, the first mark byte and whether a Ctrl-Z stands
// there; each null (false) when there is none.
struct LineScan {
  const char* newline = nullptr;
  const char* first_cr = nullptr;
  const char* first_nul = nullptr;
  const char* first_mark = nullptr;
  bool ctrl_z = false;

  // Takes the byte at `at` into account. Returns true at the newline.
  bool take(const char* at, char mark) {
    const char byte = *at;
    if (byte == '\n') {
      newline = at;
      return true;
    }
    if (byte == mark && !first_mark) first_mark = at;
    if (byte == kCarriageReturn) {
      if (!first_cr) first_cr = at;
    } else if (byte == '\0') {
      if (!first_nul) first_nul = at;
    } else if (byte == kCtrlZ) {
      ctrl_z = true;
    }
    return false;
  }
};

// Scans [p, end) in one pass. Every byte the scan cares about but a mark
// above it is a control byte (below 0x20), and a line holds few of them, so
// the vector loop finds the control bytes of 16 bytes at once and looks at
// each of them alone.
inline LineScan scan_line(const char* p, const char* end, char mark) {
  LineScan found;
#if defined(__SSE2__)
  const bool control_mark = static_cast<unsigned char>(mark) < 0x20;
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  const __m128i marks = _mm_set1_epi8(mark);
  for (; end - p >= 16; p += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(here, highest_control), here);
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(controls));
    if (!control_mark) bits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, marks)));
    for (; bits; bits &= bits - 1) {
      if (found.take(p + __builtin_ctz(bits), mark)) return found;
    }
  }
#endif
  for (; p < end; ++p) {
    if (found.take(p, mark)) return found;
  }
  return found;
}

// The common line, taken with the least work: one that ends in the buffered
// bytes and holds no control byte but its newline, the mark and a CR right
// before the newline. Returns the bytes delivered, or 0 when the line is to
// be read the careful way (any other line, or a mark that the rules act on).
inline int read_plain_line(Stream* in, Line* line, char mark) {
#if defined(__SSE2__)
  if (in->read_state != ReadState::kOpen || static_cast<unsigned char>(mark) >= 0x20 ||
      mark == kCarriageReturn || mark == kCtrlZ || mark == '\0') {
    return 0;
  }
  char* const begin = in->buffer + in->pos;
  const char* const end = in->buffer + in->length;
  const char* first_mark = nullptr;
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  // 32 bytes a step: most lines end in the first or second.
  for (const char* p = begin; end - p >= 32; p += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    unsigned bits =
        static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(low, highest_control), low))) |
        static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(high, highest_control), high)))
            << 16;
    for (; bits; bits &= bits - 1) {
      const char* at = p + __builtin_ctz(bits);
      // The newline, or a CR right before it, ends the line.
      const bool cr_lf = *at == kCarriageReturn && at + 1 < end && at[1] == '\n';
      if (*at == '\n' || cr_lf) {
        const std::size_t length = static_cast<std::size_t>(at - begin);  // but the newline
        const std::size_t taken = length + 1 + cr_lf;
        if (taken >= static_cast<std::size_t>(kLineBufferSize)) return 0;
        in->pos += taken;
        line->bytes = begin;
        line->length = line->text_length = length;
        line->mark = first_mark ? static_cast<std::size_t>(first_mark - begin) : length;
        line->newline = true;
        return static_cast<int>(length + 1);
      }
      if (*at != mark) return 0;
      if (!first_mark) first_mark = at;
    }
  }
#else
  (void)in;
  (void)line;
  (void)mark;
#endif
  return 0;
}

}  // namespace

namespace {

// read_line() for the lines read_plain_line() leaves: every rule, every case.
[[gnu::noinline]] int read_line_carefully(Stream* in, Line* line, char mark) {
  constexpr std::size_t limit = kLineBufferSize - 1;
  for (;;) {
    if (in->read_state != ReadState::kOpen) return in->read_state == ReadState::kError ? -1 : 0;
    if (in->pos == in->length && !refill(in)) continue;
    char* begin = in->buffer + in->pos;
    const std::size_t pending = in->length - in->pos;
    const LineScan scan = scan_line(begin, begin + (pending < limit ? pending : limit), mark);
    std::size_t length;  // of the line in the buffer
    if (scan.newline) {
      length = static_cast<std::size_t>(scan.newline - begin) + 1;
    } else if (pending >= limit) {
      length = limit;  // a piece of a longer line
    } else if (in->source == Source::kMore) {
      extend(in);  // the line may go on in the next block; look again
      continue;
    } else {
      length = pending;  // the last line, without a newline
    }
    // In place unless a Ctrl-Z or a CR other than one right before the
    // newline changes what is delivered.
    const bool cr_lf = scan.first_cr && scan.first_cr + 1 == scan.newline;
    if ((!scan.first_cr || cr_lf) && !scan.ctrl_z) {
      const bool newline = scan.newline != nullptr;
      const std::size_t bytes = length - newline - cr_lf;
      line->bytes = begin;
      line->length = bytes;
      line->text_length = scan.first_nul ? static_cast<std::size_t>(scan.first_nul - begin) : bytes;
      line->mark = scan.first_mark ? static_cast<std::size_t>(scan.first_mark - begin) : bytes;
      if (line->mark > line->text_length) line->mark = line->text_length;
      line->newline = newline;
      in->pos += length;
      return static_cast<int>(bytes + newline);
    }
    const int got = read_line(in, in->line, kLineBufferSize);
    if (got <= 0) return got;
    line->bytes = in->line;
    line->newline = in->line[got - 1] == '\n';
    line->length = static_cast<std::size_t>(got) - line->newline;
    const std::size_t text = std::strlen(in->line);
    line->text_length = text < line->length ? text : line->length;
    const void* first_mark = std::memchr(in->line, mark, line->text_length);
    line->mark = first_mark ? static_cast<std::size_t>(static_cast<const char*>(first_mark) - in->line)
                            : line->text_length;
    return got;
  }
}

}  // namespace

// The readers' loops call this for every line: with link-time optimization
// it is put into them, which the compiler would not do of itself. (Without,
// it stays a call, and GCC says so.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] int read_line(Stream* in, Line* line, char mark) {
  if (const int got = read_plain_line(in, line, mark)) return got;
  return read_line_carefully(in, line, mark);
}
#pragma GCC diagnostic pop

namespace {

int read_exactly(Stream* in, char* line, int size) {
  const std::size_t limit = static_cast<std::size_t>(size) - 1;
  std::size_t n = 0;
  bool after_cr = false;  // the byte to come is delivered as it is
  while (n < limit) {
    if (in->read_state != ReadState::kOpen) break;
    if (in->pos == in->length && !refill(in)) break;
    const char* p = in->buffer + in->pos;
    if (after_cr) {
      after_cr = false;
      line[n++] = *p;
      ++in->pos;
      if (*p == '\n') break;
      continue;
    }
    const std::size_t special = next_special(in);
    std::size_t span = in->length - in->pos;
    if (span > limit - n) span = limit - n;
    const void* newline = std::memchr(p, '\n', span);
    if (newline) span = static_cast<const char*>(newline) - p + 1;
    if (special >= in->pos + span) {
      std::memcpy(line + n, p, span);
      n += span;
      in->pos += span;
      if (newline) break;
      continue;
    }
    const std::size_t plain = special - in->pos;
    std::memcpy(line + n, p, plain);
    n += plain;
    in->pos = special + 1;
    if (p[plain] == kCarriageReturn) {
      after_cr = true;
      continue;
    }
    // Ctrl-Z: first in the read, it ends the file; inside a line, the read.
    if (n == 0) in->read_state = ReadState::kEnd;
    break;
  }
  line[n] = '\0';
  if (n > 0) return static_cast<int>(n);
  return in->read_state == ReadState::kError ? -1 : 0;
}

}  // namespace

int read_text(Stream* in, std::string_view* text) {
  for (;;) {
    if (in->read_state != ReadState::kOpen) return in->read_state == ReadState::kError ? -1 : 0;
    if (in->pos == in->length && !refill(in)) continue;
    // Whole lines before the next byte that the rules act on (a CR, a Ctrl-Z,
    // a NUL) read as they stand; the line that holds one goes through
    // read_line(), so that every read still begins where a line read would,
    // unless it is a CR right before an LF.
    std::size_t quiet = next_special(in);
    const std::size_t nul = next(in, &in->next_nul, '\0');
    if (nul < quiet) quiet = nul;
    const char* begin = in->buffer + in->pos;
    if (quiet + 1 < in->length && in->buffer[quiet] == kCarriageReturn &&
        in->buffer[quiet + 1] == '\n') {
      // The text up to a CR that an LF follows reads as it stands; the CR
      // is dropped and the LF begins the next stretch.
      const std::size_t length = quiet - in->pos;
      in->pos = quiet + 1;
      if (length == 0) continue;
      *text = std::string_view(begin, length);
      return static_cast<int>(length);
    }
    if (const char* newline = find_last_newline(begin, in->buffer + quiet)) {
      const std::size_t length = static_cast<std::size_t>(newline + 1 - begin);
      *text = std::string_view(begin, length);
      in->pos += length;
      return static_cast<int>(length);
    }
    // The line as the exact reader delivers it, its newline with it.
    const int got = read_exactly(in, in->line, kLineBufferSize);
    if (got <= 0) return got;
    const std::size_t length = std::strlen(in->line);
    if (length == 0) continue;  // a line whose text is empty adds nothing
    *text = std::string_view(in->line, length);
    return static_cast<int>(length);
  }
}

int read_line(Stream* in, char* line, int size) { return read_exactly(in, line, size); }

void skip_lines_without(Stream* in, char lead, char first, char second) {
  if (in->read_state != ReadState::kOpen) return;
  if (in->pos == in->length && !refill(in)) return;
  const char* begin = in->buffer + in->pos;
  const char* stop = find_stop(begin, in->buffer + in->length, lead, first, second);
  // A byte at stop - 1, which find_stop cannot judge, is never passed over:
  // its line goes on to stop, where no newline stands.
  if (const char* newline = find_last_newline(begin, stop)) {
    in->pos = static_cast<std::size_t>(newline + 1 - in->buffer);
  }
}

void write_bytes(Stream* out, const char* bytes, std::size_t count) {
  const char* end = bytes + count;
  while (bytes < end) {
    const void* newline = std::memchr(bytes, '\n', end - bytes);
    if (!newline) {
      append(out, bytes, end - bytes);
      break;
    }
    const char* at = static_cast<const char*>(newline);
    append(out, bytes, at - bytes);
    append(out, "\r\n", 2);
    bytes = at + 1;
  }
  if (out->eager) drain(out);
}

void write_text(Stream* out, const char* text) {
  write_bytes(out, text, std::strlen(text));
}

namespace {

// write_format() a piece at a time, for lines with texts or numbers or that
// do not fit the buffer.
void write_format_slowly(Stream* out, const Format& format,
                         std::initializer_list<FormatArg> args) {
  const FormatArg* arg = args.begin();
  for (const Format::Piece& piece : format) {
    if (piece.kind == Format::Kind::kPlain) {
      append(out, format.bytes() + piece.begin, piece.length);
    } else if (arg != args.end()) {
      if (arg->kind() == FormatArg::Kind::kNumber) {
        append_number(out, arg->number());
      } else if (arg->kind() == FormatArg::Kind::kField) {
        append(out, arg->text(), arg->length());
      } else {
        write_text(out, arg->text());
      }
      ++arg;
    }
  }
}

}  // namespace

void write_format(Stream* out, const Format& format,
                  std::initializer_list<FormatArg> args) {
  std::size_t length = format.plain_length();
  bool fields_only = true;
  for (const FormatArg& arg : args) {
    fields_only = fields_only && arg.kind() == FormatArg::Kind::kField;
    length += arg.length();
  }
  if (!fields_only || out->length + length > kWriteBlockSize || out->write_failed ||
      out->eager) {
    write_format_slowly(out, format, args);
    if (out->eager) drain(out);
    return;
  }
  char* to = out->buffer + out->length;
  const FormatArg* arg = args.begin();
  for (const Format::Piece& piece : format) {
    if (piece.kind == Format::Kind::kPlain) {
      // A short piece is moved as a fixed block, without a call: both the
      // format and the buffer have room for the bytes after it.
      if (piece.length <= Format::kSlack) {
        std::memcpy(to, format.bytes() + piece.begin, Format::kSlack);
      } else {
        std::memcpy(to, format.bytes() + piece.begin, piece.length);
      }
      to += piece.length;
    } else if (arg != args.end()) {
      std::memcpy(to, arg->text(), arg->length());
      to += arg->length();
      ++arg;
    }
  }
  out->length = static_cast<std::size_t>(to - out->buffer);
}

char* write_room(Stream* out, std::size_t count) {
  if (out->length + count > kWriteBlockSize) {
    if (count > kWriteBlockSize) return nullptr;
    drain(out);
  }
  return out->write_failed ? nullptr : out->buffer + out->length;
}

void wrote_to(Stream* out, char* end) {
  out->length = static_cast<std::size_t>(end - out->buffer);
}

int flush(Stream* out) {
  if (out->mode == Mode::kWrite) drain(out);
  return out->write_failed ? -1 : 0;
}

int finish(Stream* out) {
  if (out->fd < 0) return out->write_failed ? -1 : 0;  // finished already
  if (flush(out) != 0 || output_file::finish(out->fd, &out->replacement) != 0) {
    out->write_failed = true;
  }
  out->fd = -1;
  return out->write_failed ? -1 : 0;
}

int close(Stream* stream) {
  int result = 0;
  if (stream->mode == Mode::kWrite) {
    result = finish(stream);
    if (result == 0) {
      result = output_file::install(&stream->replacement);
    } else {
      output_file::abandon(-1, &stream->replacement);
    }
  } else if (::close(stream->fd) != 0) {
    result = -1;
  }
  stream->mode = Mode::kFree;
  stream->fd = -1;
  return result;
}

void discard(Stream* out) {
  output_file::abandon(out->fd, &out->replacement);
  out->mode = Mode::kFree;
  out->fd = -1;
}

int open_stream_count() {
  int count = 0;
  for (const Stream& s : table) count += s.mode != Mode::kFree;
  return count;
}

namespace {

// What a look at a name tells: the file exists, it does not, or the look
// failed otherwise (a loop of links, a name too long, no permission).
enum class Found { kFile, kNothing, kUnknown };

Found look_up(const char* name, struct stat* st) {
  if (::stat(name, st) == 0) return Found::kFile;
  return errno == ENOENT || errno == ENOTDIR ? Found::kNothing : Found::kUnknown;
}

// Looks up the directory that holds the entry `path`, and finds the entry's
// own name.
Found parent_of(const char* path, struct stat* directory, const char** leaf) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    *leaf = path;
    return look_up(".", directory);
  }
  *leaf = slash + 1;
  char parent[output_file::kPathSize];
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(parent, path, length);
  parent[length] = '\0';
  return look_up(parent, directory);
}

}  // namespace

bool same_file(const char* first, const char* second) {
  first = skip_spaces(first);
  second = skip_spaces(second);
  if (*first == '\0' || *second == '\0') return false;
  struct stat a;
  struct stat b;
  const Found a_found = look_up(first, &a);
  const Found b_found = look_up(second, &b);
  // What cannot be told counts as a clash: a refusal loses nothing.
  if (a_found == Found::kUnknown || b_found == Found::kUnknown) return true;
  if (a_found == Found::kFile || b_found == Found::kFile) {
    return a_found == b_found && same_inode(a, b) && !S_ISCHR(a.st_mode);
  }
  char a_path[output_file::kPathSize];
  char b_path[output_file::kPathSize];
  if (!output_file::final_entry(first, a_path) || !output_file::final_entry(second, b_path)) {
    return true;
  }
  const char* a_leaf;
  const char* b_leaf;
  const Found a_parent = parent_of(a_path, &a, &a_leaf);
  const Found b_parent = parent_of(b_path, &b, &b_leaf);
  if (a_parent == Found::kUnknown || b_parent == Found::kUnknown) return true;
  // Where there is no directory, nothing can be created.
  return a_parent == Found::kFile && b_parent == Found::kFile && same_inode(a, b) &&
         std::strcmp(a_leaf, b_leaf) == 0;
}

}  // namespace dos
