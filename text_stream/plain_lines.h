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

#include "text_stream/pair_search_internal.h"
#include "text_stream/plain_lines_internal.h"
#include "text_stream/text_stream.h"
#include "util/byte_search.h"

namespace dos {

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
// or a wider twin in code built for a wider vector unit. With `kOneMark`, a
// line that holds a second `mark` byte is not plain either.
template <std::uint64_t (*kControlBits)(const char*) = util::control_bits, bool kOneMark = false,
          typename Take>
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
        if (!first_mark) {
          first_mark = at;
        } else if (kOneMark) {
          goto done;
        }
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
// `kPairBits` finds the bytes that matter, 64 at a time: pair_bits(),
// or a wider twin in code built for a wider vector unit.
template <PairBits (*kPairBits)(const char*, const StopBytes&) = pair_bits,
          typename Take>
[[gnu::always_inline]] inline int take_lines_with_pair(Stream* in, char lead, char first,
                                                       char second, int most, Take&& take) {
  char* end;
  char* line = unread_lines(in, &end);  // where the next line to look at begins
  if (!line) return 0;
  const StopBytes stop = {lead, first, second, kCarriageReturn, kCtrlZ};
  // The bits of the chunk at `chunk`, but for the bytes from `end` on.
  const auto bits_before_end = [&](const char* chunk) {
    if (chunk >= end) return PairBits{};
    PairBits bits = kPairBits(chunk, stop);
    if (end - chunk < 64) {
      const std::uint64_t before = (std::uint64_t{1} << (end - chunk)) - 1;
      bits.newlines &= before;
      bits.pairs &= before;
      bits.stops &= before;
      bits.nuls &= before;
    }
    return bits;
  };
  // The bytes are looked at in stretches of up to kChunks chunks of 64. In
  // each, the bits of every chunk come first, with the places of its pairs,
  // stops and NULs (its events) listed in order; then the events one by
  // one, each pair's line found by the newlines of the chunks around it.
  // So no branch depends on how many lines lie between two pairs.
  constexpr int kChunks = 32;
  struct ChunkBits {
    std::uint64_t newlines;
    std::uint64_t stops;  // and NULs
  };
  // chunks[i + 1] for chunk i; chunks[0], before the first, holds none, and
  // the chunk after the last is taken in too, for the lines that end in it.
  ChunkBits chunks[kChunks + 2];
  std::uint16_t events[kChunks * 64 + 2];  // places from the stretch's start
  using Bits = util::Bits128;  // of two chunks, from chunks[i]
  const auto two = [&](int i, std::uint64_t ChunkBits::*field) {
    return util::join_bits(chunks[i].*field, chunks[i + 1].*field);
  };
  // Just past the last newline of the stretch's chunks up to chunk i - 1
  // (chunks[i]), or null when they hold none.
  char* stretch = line;  // where the stretch looked at begins
  const auto after_newline_up_to = [&](int i) -> char* {
    for (; i > 0; --i) {
      if (chunks[i].newlines) return stretch + 64 * (i - 1) + 64 - __builtin_clzll(chunks[i].newlines);
    }
    return nullptr;
  };
  int taken = 0;
  for (; stretch < end && taken < most;) {
    const int count = static_cast<int>(end - stretch < 64 * kChunks ? (end - stretch + 63) / 64 : kChunks);
    int listed = 0;
    chunks[0] = {};
    for (int i = 0; i < count; ++i) {
      const PairBits bits = bits_before_end(stretch + 64 * i);
      chunks[i + 1] = {bits.newlines, bits.stops | bits.nuls};
      // Two places written whether or not there are as many, the rest one by one.
      std::uint64_t at = bits.pairs | bits.stops | bits.nuls;
      events[listed] = static_cast<std::uint16_t>(64 * i + __builtin_ctzll(at | std::uint64_t{1} << 63));
      listed += at != 0;
      at &= at - 1;
      events[listed] = static_cast<std::uint16_t>(64 * i + __builtin_ctzll(at | std::uint64_t{1} << 63));
      listed += at != 0;
      at &= at - 1;
      for (; at; at &= at - 1) events[listed++] = static_cast<std::uint16_t>(64 * i + __builtin_ctzll(at));
    }
    // The chunk after: its events are the next stretch's.
    const PairBits after_last = bits_before_end(stretch + 64 * count);
    chunks[count + 1] = {after_last.newlines, after_last.stops | after_last.nuls};
    for (int k = 0; k < listed; ++k) {
      char* const event = stretch + events[k];
      if (event < line) continue;  // in a line already taken
      const int chunk = events[k] / 64;
      const int bit = events[k] % 64;
      // The line begins after the last newline before the event, or at
      // `line`, which follows the last newline before the stretch when
      // there is none in it.
      if (const Bits before = two(chunk, &ChunkBits::newlines) & ~(~Bits{0} << (64 + bit))) {
        line = stretch + 64 * (chunk - 1) + util::last_bit(before) + 1;
      } else if (char* const after = after_newline_up_to(chunk - 1)) {
        line = after;
      }
      // It ends at the first newline after the pair, with no stop or NUL
      // from the event on (the event itself may be one).
      const Bits from_event = ~Bits{0} << bit;
      const Bits newlines = two(chunk + 1, &ChunkBits::newlines) & from_event;
      const Bits before_newline = newlines ? (newlines & -newlines) - 1 : ~Bits{0};
      if (two(chunk + 1, &ChunkBits::stops) & from_event & before_newline) goto done;
      char* newline;
      if (newlines) {
        newline = stretch + 64 * chunk + util::first_bit(newlines);
      } else {
        // A long line: its chunks past the two, one by one.
        for (newline = stretch + 64 * (chunk + 2);; newline += 64) {
          if (newline >= end) goto done;
          const PairBits bits = bits_before_end(newline);
          const std::uint64_t before = bits.newlines ? (bits.newlines & -bits.newlines) - 1 : ~std::uint64_t{0};
          if ((bits.stops | bits.nuls) & before) goto done;
          if (bits.newlines) {
            newline += __builtin_ctzll(bits.newlines);
            break;
          }
        }
      }
      const bool cr_lf = newline > line && newline[-1] == kCarriageReturn;
      const std::size_t length = static_cast<std::size_t>(newline - line) - cr_lf;
      if (length + 1 + cr_lf >= static_cast<std::size_t>(kLineBufferSize)) goto done;
      take(line, length, static_cast<std::size_t>(event - line));
      line = newline + 1;
      if (++taken == most) goto done;
    }
    // The lines that end in the stretch and hold no pair are passed over.
    if (char* const after_last = after_newline_up_to(count); after_last && after_last > line) line = after_last;
    stretch = line > stretch + 64 * count ? line : stretch + 64 * count;
  }
done:
  took_lines(in, line);
  return taken;
}

}  // namespace dos

#endif  // TEXT_STREAM_PLAIN_LINES_H_
