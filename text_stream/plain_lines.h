// Lines read many at a time, in place, as quick twins of the line reader
// for the common lines: runs of plain lines, for a reader whose lines are
// mostly plain (a URL list), and the lines that hold a pair of bytes, for a
// reader that looks at no other (a page read for its anchors). A plain line
// is whole in the buffered bytes and shorter than kLineBufferSize, and holds
// no control byte but the mark bytes and its newline (or the CR LF that
// reads as one): no rule acts on it, so it is delivered as it stands.
#ifndef TEXT_STREAM_PLAIN_LINES_H_
#define TEXT_STREAM_PLAIN_LINES_H_

#include <cstddef>
#include <cstdint>

#include "text_stream/text_stream.h"
#include "util/byte_search.h"

namespace dos {

// How many bytes after each plain line lie in the stream's buffer and may
// be read (never used), so that a caller copies the line's fields in whole
// blocks.
constexpr std::size_t kReadablePastLine = 64;

// What the readers below need of the stream: where the bytes not yet taken
// begin, and `end`, before which a line they take must end, which leaves
// kReadablePastLine bytes and a 64-byte load after it in the buffer; null
// when the stream has ended. took_lines() then says where the next line
// begins.
char* unread_lines(Stream* in, char** end);
void took_lines(Stream* in, char* next);

// Takes in place the next lines of `in` that are plain, up to `most` of
// them, and hands each to `take(bytes, length, mark)`: what read_line(in,
// &line, mark) would have delivered, `length` bytes before the newline with
// the first `mark` byte at `mark` (`length` when there is none), and
// kReadablePastLine readable bytes after it. `mark` is a control byte
// other than a CR, a Ctrl-Z or a NUL (a TAB, say), or a newline for none.
// The lines stay valid until the next read from the stream. Returns how
// many were taken: 0 when the next line is not plain or none is buffered,
// for read_line() to read it.
//
// `kControlBits` finds the control bytes, 64 at a time: util::control_bits,
// or a wider twin in code built for a wider vector unit.
template <std::uint64_t (*kControlBits)(const char*) = util::control_bits, typename Take>
[[gnu::always_inline]] inline int take_plain_lines(Stream* in, char mark, int most, Take&& take) {
  if (static_cast<unsigned char>(mark) >= 0x20 || mark == kCarriageReturn || mark == kCtrlZ ||
      mark == '\0') {
    return 0;
  }
  char* end;
  char* line = unread_lines(in, &end);
  if (!line) return 0;
  int taken = 0;
  const char* first_mark = nullptr;  // of the line begun at `line`
  // The control bytes of 64 bytes at once, found apart from where the lines
  // begin, so that no step waits on the line before; each is then looked at
  // alone. A mark is noted; the newline or a CR that an LF follows ends the
  // line; any other byte, or a line that would not fit the line buffer,
  // ends the run.
  for (const char* chunk = line; chunk < end; chunk += 64) {
    std::uint64_t controls = kControlBits(chunk);
    if (end - chunk < 64) controls &= (std::uint64_t{1} << (end - chunk)) - 1;
    for (; controls; controls &= controls - 1) {
      const char* const at = chunk + __builtin_ctzll(controls);
      std::size_t newline;  // its bytes: 1, or 2 for a CR LF
      if (*at == mark) {
        if (!first_mark) first_mark = at;
        continue;
      } else if (*at == '\n') {
        if (at < line) continue;  // the LF of a CR LF, taken with the CR
        newline = 1;
      } else if (*at == kCarriageReturn && at + 1 < end && at[1] == '\n') {
        newline = 2;
        controls &= controls - 1;  // the LF, when it stands in this chunk
      } else {
        goto done;
      }
      const std::size_t length = static_cast<std::size_t>(at - line);
      if (length + newline >= static_cast<std::size_t>(kLineBufferSize)) goto done;
      take(line, length, first_mark ? static_cast<std::size_t>(first_mark - line) : length);
      line += length + newline;
      first_mark = nullptr;
      if (++taken == most) goto done;
    }
  }
done:
  took_lines(in, line);
  return taken;
}

// The quick twin of skip_lines_without() and read_line() for a reader that
// looks only at the lines in which a `lead` byte is followed by `first` or
// `second`: passes over the lines without such a pair, and hands each of up
// to `most` lines with one to `take(bytes, length, pair)`, `length` bytes
// before its newline (or CR LF), as read_line() would deliver it, with its
// first pair at `pair`, and kReadablePastLine + 64 bytes from `bytes +
// length` on that may be read (never used). It stops, for
// skip_lines_without() and read_line() to go on, before a line that is not
// whole in the buffered bytes, is not shorter than kLineBufferSize, or holds
// a byte the rules act on (a Ctrl-Z, a CR that no LF follows, a NUL) before
// its newline or, in a line it would pass over, at all. The lines stay
// valid until the next read from the stream. Returns how many it handed
// over.
//
// `kPairBits` finds the bytes that matter, 64 at a time: util::pair_bits,
// or a wider twin in code built for a wider vector unit.
template <util::PairBits (*kPairBits)(const char*, const util::StopBytes&) = util::pair_bits,
          typename Take>
[[gnu::always_inline]] inline int take_lines_with_pair(Stream* in, char lead, char first,
                                                       char second, int most, Take&& take) {
  char* end;
  char* line = unread_lines(in, &end);  // where the line looked at begins
  if (!line) return 0;
  const util::StopBytes stop = {lead, first, second, kCarriageReturn, kCtrlZ};
  // Only the bits of the bytes before `end` count.
  const auto before_end = [&](const char* chunk, util::PairBits* bits) {
    if (end - chunk < 64) {
      const std::uint64_t before = (std::uint64_t{1} << (end - chunk)) - 1;
      bits->newlines &= before;
      bits->pairs &= before;
      bits->stops &= before;
      bits->nuls &= before;
    }
  };
  int taken = 0;
  for (char* chunk = line; chunk < end && taken < most;) {
    util::PairBits bits = kPairBits(chunk, stop);
    before_end(chunk, &bits);
    const std::uint64_t events = bits.pairs | bits.stops | bits.nuls;
    if (events == 0) {
      // No line here holds a pair: the lines that end in it are passed over.
      if (bits.newlines) line = chunk + 64 - __builtin_clzll(bits.newlines);
      chunk += 64;
      continue;
    }
    // The line of the first pair or stop begins after the newline before it.
    const int first_event = __builtin_ctzll(events);
    const std::uint64_t before = bits.newlines & ((std::uint64_t{1} << first_event) - 1);
    if (before) line = chunk + 64 - __builtin_clzll(before);
    if (!(bits.pairs >> first_event & 1)) break;  // a rule acts in this line
    // The line ends at the first newline after the pair, with no stop or
    // NUL before it.
    const char* at = chunk;
    util::PairBits line_bits = bits;
    std::uint64_t from = ~std::uint64_t{0} << first_event;
    for (;;) {
      const std::uint64_t newlines = line_bits.newlines & from;
      const std::uint64_t before_newline = newlines ? (newlines & -newlines) - 1 : ~std::uint64_t{0};
      if ((line_bits.stops | line_bits.nuls) & from & before_newline) goto done;
      if (newlines) {
        at += __builtin_ctzll(newlines);
        break;
      }
      at += 64;
      if (at >= end) goto done;
      line_bits = kPairBits(at, stop);
      before_end(at, &line_bits);
      from = ~std::uint64_t{0};
    }
    {
      const bool cr_lf = at > line && at[-1] == kCarriageReturn;
      const std::size_t length = static_cast<std::size_t>(at - line) - cr_lf;
      if (length + 1 + cr_lf >= static_cast<std::size_t>(kLineBufferSize)) break;
      take(line, length, static_cast<std::size_t>(chunk + first_event - line));
      ++taken;
      line += length + 1 + cr_lf;
      chunk = line;
    }
  }
done:
  took_lines(in, line);
  return taken;
}

}  // namespace dos

#endif  // TEXT_STREAM_PLAIN_LINES_H_
