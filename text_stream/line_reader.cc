#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include "text_stream/pair_search_internal.h"
#include "text_stream/plain_lines.h"
#include "text_stream/stream_internal.h"
#include "text_stream/test_hooks.h"
#include "text_stream/text_stream.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace dos {

namespace {

#if defined(TEXT_STREAM_TEST_COUNTERS)
// Bytes the line scan of take_any_line() has looked at (test_hooks.h),
// counted in the build of the tests only.
std::size_t bytes_scanned = 0;
inline void count_scanned(std::size_t bytes) { bytes_scanned += bytes; }
#else
inline void count_scanned(std::size_t) {}
#endif

std::size_t find(const Stream* in, char byte, std::size_t from) {
  const void* hit = std::memchr(in->buffer + from, byte, in->reader.length - from);
  return hit ? static_cast<const char*>(hit) - in->buffer : in->reader.length;
}

// The offset of the next `byte` at or after pos, or length: `cached` when it
// holds one, else searched from pos or from where the last search ended.
inline std::size_t next(const Stream* in, std::size_t* cached, char byte) {
  if (*cached < in->reader.pos) {
    *cached = find(in, byte, in->reader.pos);
  } else if (*cached < in->reader.length && in->buffer[*cached] != byte) {
    *cached = find(in, byte, *cached);
  }
  return *cached;
}

// The offset of the next CR or Ctrl-Z at or after pos, or length.
std::size_t next_special(Stream* in) {
  const std::size_t cr = next(in, &in->reader.next_cr, kCarriageReturn);
  const std::size_t ctrl_z = next(in, &in->reader.next_ctrl_z, kCtrlZ);
  return cr < ctrl_z ? cr : ctrl_z;
}

ssize_t read_some(int fd, char* into, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, into, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Reads what the file gives next into buffer[length, length + block).
// Returns false when it gave nothing, with the source marked.
bool more(Stream* in) {
  show_messages();
  const std::size_t block = in->reader.block;
  const std::size_t count = in->reader.unread < static_cast<off_t>(block)
                                ? static_cast<std::size_t>(in->reader.unread)
                                : block;
  const ssize_t got = count > 0 ? read_some(in->fd, in->buffer + in->reader.length, count) : 0;
  if (got <= 0) {
    in->reader.source = got == 0 ? Source::kDrained : Source::kFailed;
    if (got < 0) note_failure(errno);
    return false;
  }
  in->reader.length += static_cast<std::size_t>(got);
  in->reader.unread -= got;  // kWhole stays past any file's size
  return true;
}

// Brings the next block once every buffered byte is taken. Returns false,
// with the state set, at the end of the file or on an error.
bool refill(Stream* in) {
  Reader& r = in->reader;
  r.pos = r.length = r.next_cr = r.next_ctrl_z = r.next_nul = 0;
  if (in->reader.source == Source::kMore && more(in)) return true;
  in->reader.state = in->reader.source == Source::kFailed ? ReadState::kError : ReadState::kEnd;
  return false;
}

// True when bytes wait to be taken, after a refill when every one had been;
// false at the end of the file or after an error, which end_of_reading()
// then tells apart.
inline bool have_bytes(Stream* in) {
  return in->reader.state == ReadState::kOpen && (in->reader.pos < in->reader.length || refill(in));
}

// What a read returns once no bytes are left: 0 at the end, -1 after an error.
inline int end_of_reading(const Stream* in) {
  return in->reader.state == ReadState::kError ? -1 : 0;
}

// Keeps the line begun at pos whole and brings the next block after it: the
// line moves to the buffer's start first.
void extend(Stream* in) {
  if (in->reader.pos > 0) {
    const std::size_t shift = in->reader.pos;
    std::memmove(in->buffer, in->buffer + shift, in->reader.length - shift);
    in->reader.length -= shift;
    Reader& r = in->reader;
    r.pos = r.next_cr = r.next_ctrl_z = r.next_nul = 0;  // searched anew
  }
  more(in);
}

// The widest search for skip_lines_without() this processor runs, chosen
// once.
const FindStop find_stop =
    util::choose_build<FindStop>(util::VectorBuild::kWidest, find_stop_scalar, kFindStopSse2, kFindStopAvx2);

}  // namespace

void read_in_large_blocks(Stream* in) { in->reader.block = kLargeBlockSize; }

void skip_byte_order_mark(Stream* in) {
  // A read may bring fewer bytes than asked for (a pipe), so gather three.
  while (in->reader.source == Source::kMore && in->reader.length < kByteOrderMarkLength) {
    more(in);
  }
  if (in->reader.length >= kByteOrderMarkLength &&
      std::memcmp(in->buffer, kByteOrderMark, kByteOrderMarkLength) == 0) {
    in->reader.pos = kByteOrderMarkLength;
  }
}

namespace {

// What one pass over a line's bytes finds: its newline, and before it the
// first CR, the first NUL, the first mark byte and whether a Ctrl-Z stands
// there, each as an offset from the line's start (kNone when there is
// none), and how far it has looked: a line that goes on in the next block
// is scanned on from there, never again from its start.
struct LineScan {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t scanned = 0;
  std::size_t newline = kNone;
  std::size_t first_cr = kNone;
  std::size_t first_nul = kNone;
  std::size_t first_mark = kNone;
  bool ctrl_z = false;

  // Takes the byte at offset `at` of `line` into account. Returns true at
  // the newline.
  bool take(const char* line, std::size_t at, char mark) {
    const char byte = line[at];
    if (byte == '\n') {
      newline = at;
      return true;
    }
    if (byte == mark && first_mark == kNone) first_mark = at;
    if (byte == kCarriageReturn) {
      if (first_cr == kNone) first_cr = at;
    } else if (byte == '\0') {
      if (first_nul == kNone) first_nul = at;
    } else if (byte == kCtrlZ) {
      ctrl_z = true;
    }
    return false;
  }
};

// Scans the line's bytes from `i` up to `end` in one pass, a byte at a time,
// until the newline.
inline void scan_line_scalar(const char* line, std::size_t i, std::size_t end, char mark, LineScan* scan) {
  for (; i < end; ++i) {
    if (scan->take(line, i, mark)) return;
  }
}

#if defined(__SSE2__)
// scan_line_scalar(), 16 bytes at a time. Every byte the scan cares about
// but a mark above it is a control byte (below 0x20), and a line holds few
// of them, so the loop finds the control bytes of 16 bytes at once and
// looks at each of them alone.
inline void scan_line_sse2(const char* line, std::size_t i, std::size_t end, char mark, LineScan* scan) {
  const bool control_mark = static_cast<unsigned char>(mark) < 0x20;
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  const __m128i marks = _mm_set1_epi8(mark);
  for (; end - i >= 16; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(here, highest_control), here);
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(controls));
    if (!control_mark) bits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, marks)));
    for (; bits; bits &= bits - 1) {
      if (scan->take(line, i + __builtin_ctz(bits), mark)) return;
    }
  }
  scan_line_scalar(line, i, end, mark, scan);
}
#endif

// The quick twin of take_any_line(), for the common line: one that ends in
// the buffered bytes and holds no control byte but its newline, the mark and
// a CR right before the newline. Returns true with the line taken and
// `*got` set as read_line() returns it, false when the line is not such a
// line (or the mark is a byte the rules act on), with nothing taken.
#if defined(__SSE2__)
inline bool take_plain_line_sse2(Stream* in, Line* line, char mark, int* got) {
  if (in->reader.state != ReadState::kOpen || static_cast<unsigned char>(mark) >= 0x20 ||
      mark == kCarriageReturn || mark == kCtrlZ || mark == '\0') {
    return false;
  }
  char* const begin = in->buffer + in->reader.pos;
  const char* const end = in->buffer + in->reader.length;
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
        if (taken >= static_cast<std::size_t>(kLineBufferSize)) return false;
        in->reader.pos += taken;
        line->bytes = begin;
        line->length = line->text_length = length;
        line->mark = first_mark ? static_cast<std::size_t>(first_mark - begin) : length;
        line->newline = true;
        *got = static_cast<int>(length + 1);
        return true;
      }
      if (*at != mark) return false;
      if (!first_mark) first_mark = at;
    }
  }
  return false;
}
#endif

// The twins the build's target runs: the one place that chooses. Without
// SSE2 every line takes the careful way, whose scan goes a byte at a time.
#if defined(__SSE2__)
inline void scan_line_from(const char* line, std::size_t i, std::size_t end, char mark, LineScan* scan) {
  scan_line_sse2(line, i, end, mark, scan);
}
inline bool take_plain_line(Stream* in, Line* line, char mark, int* got) {
  return take_plain_line_sse2(in, line, mark, got);
}
#else
inline void scan_line_from(const char* line, std::size_t i, std::size_t end, char mark, LineScan* scan) {
  scan_line_scalar(line, i, end, mark, scan);
}
inline bool take_plain_line(Stream*, Line*, char, int*) { return false; }
#endif

// Scans the line's bytes from scan->scanned up to `end` in one pass, unless
// its newline has been found.
inline void scan_line(const char* line, std::size_t end, char mark, LineScan* scan) {
  if (scan->newline != LineScan::kNone) return;
  const std::size_t from = scan->scanned;
  count_scanned(end - from);
  scan->scanned = end;
  scan_line_from(line, from, end, mark, scan);
}

}  // namespace

namespace {

// read_line() for every line: every rule, every case. A line that needs the
// rules byte by byte is copied by copy_line() into the stream's own buffer.
[[gnu::noinline]] int take_any_line(Stream* in, Line* line, char mark) {
  constexpr std::size_t limit = kLineBufferSize - 1;
  LineScan scan;  // of the line that begins at pos, kept while it grows
  for (;;) {
    if (!have_bytes(in)) return end_of_reading(in);
    char* begin = in->buffer + in->reader.pos;
    const std::size_t pending = in->reader.length - in->reader.pos;
    scan_line(begin, pending < limit ? pending : limit, mark, &scan);
    std::size_t length;  // of the line in the buffer
    if (scan.newline != LineScan::kNone) {
      length = scan.newline + 1;
    } else if (pending >= limit) {
      length = limit;  // a piece of a longer line
    } else if (in->reader.source == Source::kMore) {
      extend(in);  // the line may go on in the next block; look on from there
      continue;
    } else {
      length = pending;  // the last line, without a newline
    }
    // In place unless a Ctrl-Z or a CR other than one right before the
    // newline changes what is delivered.
    const bool newline = scan.newline != LineScan::kNone;
    const bool cr_lf = newline && scan.first_cr != LineScan::kNone && scan.first_cr + 1 == scan.newline;
    if ((scan.first_cr == LineScan::kNone || cr_lf) && !scan.ctrl_z) {
      const std::size_t bytes = length - newline - cr_lf;
      line->bytes = begin;
      line->length = bytes;
      line->text_length = scan.first_nul < bytes ? scan.first_nul : bytes;
      line->mark = scan.first_mark < line->text_length ? scan.first_mark : line->text_length;
      line->newline = newline;
      in->reader.pos += length;
      return static_cast<int>(bytes + newline);
    }
    const int got = copy_line(in, in->line, kLineBufferSize);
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
// it is put into them, which the compiler would not do of itself (without
// it, the attribute cannot act, hence the pragma).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] int read_line(Stream* in, Line* line, char mark) {
  int got;
  if (take_plain_line(in, line, mark, &got)) return got;
  return take_any_line(in, line, mark);
}
#pragma GCC diagnostic pop

char* unread_lines(Stream* in, char** end) {
  if (in->reader.state != ReadState::kOpen) return nullptr;
  constexpr std::size_t kLast = sizeof in->buffer - kReadablePastLine - 64;
  *end = in->buffer + (in->reader.length < kLast ? in->reader.length : kLast);
  return in->buffer + in->reader.pos;
}

void took_lines(Stream* in, char* next) {
  in->reader.pos = static_cast<std::size_t>(next - in->buffer);
}

#if defined(TEXT_STREAM_TEST_COUNTERS)
std::size_t line_bytes_scanned() { return bytes_scanned; }
#endif

int copy_line(Stream* in, char* line, int size) {
  const std::size_t limit = static_cast<std::size_t>(size) - 1;
  std::size_t n = 0;
  bool after_cr = false;  // the byte to come is delivered as it is
  while (n < limit) {
    if (!have_bytes(in)) break;
    const char* p = in->buffer + in->reader.pos;
    if (after_cr) {
      after_cr = false;
      line[n++] = *p;
      ++in->reader.pos;
      if (*p == '\n') break;
      continue;
    }
    const std::size_t special = next_special(in);
    std::size_t span = in->reader.length - in->reader.pos;
    if (span > limit - n) span = limit - n;
    const void* newline = std::memchr(p, '\n', span);
    if (newline) span = static_cast<const char*>(newline) - p + 1;
    if (special >= in->reader.pos + span) {
      std::memcpy(line + n, p, span);
      n += span;
      in->reader.pos += span;
      if (newline) break;
      continue;
    }
    const std::size_t plain = special - in->reader.pos;
    std::memcpy(line + n, p, plain);
    n += plain;
    in->reader.pos = special + 1;
    if (p[plain] == kCarriageReturn) {
      after_cr = true;
      continue;
    }
    // Ctrl-Z: first in the read, it ends the file; inside a line, the read.
    if (n == 0) in->reader.state = ReadState::kEnd;
    break;
  }
  line[n] = '\0';
  return n > 0 ? static_cast<int>(n) : end_of_reading(in);
}

namespace {

// True when a CR that an LF follows stands at `at`, both of them buffered.
bool is_cr_lf(const Stream* in, std::size_t at) {
  return at + 1 < in->reader.length && in->buffer[at] == kCarriageReturn && in->buffer[at + 1] == '\n';
}

// For read_text(): the whole lines from pos on, up to the first byte the
// rules act on but the CRs of CR LFs, `quiet` the first such CR, with those
// CRs taken out: the bytes after each are moved up over it, in the bytes
// the stretch takes, which no read comes back to. Returns the stretch's
// length, from pos, and takes it.
std::size_t take_out_cr_lfs(Stream* in, std::size_t quiet) {
  Reader& r = in->reader;
  char* const buffer = in->buffer;
  std::size_t to = quiet;  // where the bytes after the next CR go
  std::size_t from = quiet + 1;
  for (;;) {
    // The next byte the rules act on after this CR LF.
    r.next_cr = find(in, kCarriageReturn, from + 1);
    const std::size_t next = std::min({r.next_cr, r.next_ctrl_z, r.next_nul});
    if (!is_cr_lf(in, next)) {
      // The stretch ends at the last LF before it (`from` holds one).
      const std::size_t upto =
          static_cast<std::size_t>(util::find_last_byte(buffer + from, buffer + next, '\n') - buffer) + 1;
      std::memmove(buffer + to, buffer + from, upto - from);
      const std::size_t length = to + (upto - from) - r.pos;
      r.pos = upto;
      return length;
    }
    std::memmove(buffer + to, buffer + from, next - from);
    to += next - from;
    from = next + 1;
  }
}

}  // namespace

int read_text(Stream* in, std::string_view* text, CrLf cr_lf) {
  for (;;) {
    if (!have_bytes(in)) return end_of_reading(in);
    // Whole lines before the next byte that the rules act on (a CR, a Ctrl-Z,
    // a NUL) read as they stand; the line that holds one goes through
    // copy_line(), so that every read still begins where a line read would,
    // unless it is a CR right before an LF.
    std::size_t quiet = next_special(in);
    const std::size_t nul = next(in, &in->reader.next_nul, '\0');
    if (nul < quiet) quiet = nul;
    const char* begin = in->buffer + in->reader.pos;
    if (cr_lf == CrLf::kTakenOut && is_cr_lf(in, quiet)) {
      const std::size_t length = take_out_cr_lfs(in, quiet);
      *text = std::string_view(begin, length);
      return static_cast<int>(length);
    }
    if (is_cr_lf(in, quiet)) {
      // The text up to a CR that an LF follows reads as it stands; the CR
      // is dropped and the LF begins the next stretch.
      const std::size_t length = quiet - in->reader.pos;
      in->reader.pos = quiet + 1;
      if (length == 0) continue;
      *text = std::string_view(begin, length);
      return static_cast<int>(length);
    }
    if (const char* newline = util::find_last_byte(begin, in->buffer + quiet, '\n');
        newline != in->buffer + quiet) {
      const std::size_t length = static_cast<std::size_t>(newline + 1 - begin);
      *text = std::string_view(begin, length);
      in->reader.pos += length;
      return static_cast<int>(length);
    }
    // The line as the exact reader delivers it, its newline with it.
    const int got = copy_line(in, in->line, kLineBufferSize);
    if (got <= 0) return got;
    const std::size_t length = std::strlen(in->line);
    if (length == 0) continue;  // a line whose text is empty adds nothing
    *text = std::string_view(in->line, length);
    return static_cast<int>(length);
  }
}

void skip_lines_without(Stream* in, char lead, char first, char second) {
  if (!have_bytes(in)) return;
  const char* begin = in->buffer + in->reader.pos;
  const StopBytes stops = {lead, first, second, kCarriageReturn, kCtrlZ};
  const char* stop = find_stop(begin, in->buffer + in->reader.length, stops);
  // A byte at stop - 1, which find_stop cannot judge, is never passed over:
  // its line goes on to stop, where no newline stands.
  if (const char* newline = util::find_last_byte(begin, stop, '\n'); newline != stop) {
    in->reader.pos = static_cast<std::size_t>(newline + 1 - in->buffer);
  }
}

}  // namespace dos
