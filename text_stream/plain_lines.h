// Runs of plain lines read at once: the quick twin of read_line() for a
// reader whose lines are mostly plain, such as a URL list. A plain line is
// whole in the buffered bytes and shorter than kLineBufferSize, and holds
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

// What take_plain_lines() needs of the reader: where the bytes not yet
// taken begin, and `end`, before which a plain line must end; null when no
// line is to be taken at once (the stream has ended, or `mark` is not a
// control byte other than a CR, a Ctrl-Z or a NUL). took_plain_lines() then
// says where the next line begins.
char* plain_stretch(Stream* in, char mark, char** end);
void took_plain_lines(Stream* in, char* next);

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
  char* end;
  char* line = plain_stretch(in, mark, &end);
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
  took_plain_lines(in, line);
  return taken;
}

}  // namespace dos

#endif  // TEXT_STREAM_PLAIN_LINES_H_
