#include "link_extractor/line_mode.h"

#include "link_extractor/failures.h"
#include "link_extractor/html_scanner.h"
#include "link_extractor/list_lines.h"
#include "link_extractor/test_hooks.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/plain_lines.h"
#include "text_stream/text_stream.h"
#include "link_extractor/anchor_bits_internal.h"
#include "text_stream/pair_search_internal.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace parn {

namespace {

// True when `line` holds an "<a" start tag that the line rules do not read:
// "<a" in either case and white space after it (or the line's end), but not
// "<A HREF=".
bool holds_other_anchor(std::string_view line) {
  constexpr std::string_view kAnchorStart = "<A HREF=";
  for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
    if (at + 1 == line.size() || (line[at + 1] != 'a' && line[at + 1] != 'A')) continue;
    const char after = at + 2 < line.size() ? line[at + 2] : ' ';
    if ((after == ' ' || after == '\t' || after == '\f') &&
        !std::string_view(line.data() + at, line.size() - at).starts_with(kAnchorStart)) {
      return true;
    }
  }
  return false;
}

// Writes the URL list line of one line of the page to `lists`, if it has
// one. Returns true for a link line.
[[gnu::noinline]] bool write_list_line(std::string_view line, ListLines<Markup::kAsFound>& lists) {
  std::string_view url;
  std::string_view text;
  if (scan_anchor(line, &url, &text) == 0) {
    lists.link(text, url);
    return true;
  }
  if (scan_heading(line, &text) == 0) lists.heading(0, text);
  return false;
}

// Lines of the page looked at at once, once only the lines with "<A" or
// "<H" can matter.
constexpr int kLinesAtOnce = 1024;

// The lines with "<A" or "<H", taken many at a time, each written as
// extract_lines() writes it; the quick twin of skip_lines_without() and
// read_line() there. Returns how many it took, and sets `*linked` when it
// wrote a link line.
template <dos::PairBits (*kPairBits)(const char*, const dos::StopBytes&),
          AnchorBits (*kAnchorBits)(const char*)>
[[gnu::always_inline]] inline int write_lines_with_pairs(dos::Stream* in, dos::Stream* out,
                                                         dos::Stream* log, bool* linked) {
  bool link = false;
  // The lines scan_line_quickly() reads are written into room kept in the
  // list's buffer; the rest go to write_list_line().
  dos::Room room;
  const int taken = dos::take_lines_with_pair<kPairBits>(
      in, '<', 'A', 'H', kLinesAtOnce, [&](const char* bytes, std::size_t length, std::size_t pair) {
        const QuickScan scan = scan_line_quickly<kAnchorBits>(bytes + pair, bytes + length);
        if (scan.kind == QuickScan::Kind::kAnchor) {
          room = dos::write_fields_in_blocks<url_list::kLinkLine>(out, room, scan.text, scan.url);
          link = true;
        } else if (scan.kind == QuickScan::Kind::kHeading && !log) {
          room = dos::write_fields_in_blocks<url_list::kIncludePlaceholder>(out, room, scan.text);
        } else {
          dos::give_back(out, room);
          room = dos::Room();
          ListLines<Markup::kAsFound> lists(out, log);
          link = write_list_line({bytes, length}, lists) || link;
        }
      });
  dos::give_back(out, room);
  if (link) *linked = true;
  return taken;
}

// write_lines_with_pairs() built for each vector unit, and its plain twin,
// which takes none and leaves every line to go one at a time.
int write_lines_with_pairs_sse2(dos::Stream* in, dos::Stream* out, dos::Stream* log, bool* linked) {
  return write_lines_with_pairs<dos::pair_bits, anchor_bits>(in, out, log, linked);
}
#if defined(UTIL_HAS_AVX2)
// Flattened, so that the vector searches, built for AVX2 too, are put
// into it.
__attribute__((target("avx2"), flatten)) int write_lines_with_pairs_avx2(dos::Stream* in,
                                                                         dos::Stream* out,
                                                                         dos::Stream* log,
                                                                         bool* linked) {
  return write_lines_with_pairs<dos::pair_bits_avx2, anchor_bits_avx2>(in, out, log, linked);
}
#else
constexpr int (*write_lines_with_pairs_avx2)(dos::Stream*, dos::Stream*, dos::Stream*, bool*) = nullptr;
#endif
int write_no_lines_at_once(dos::Stream*, dos::Stream*, dos::Stream*, bool*) { return 0; }

using LinesWriter = int (*)(dos::Stream* in, dos::Stream* out, dos::Stream* log, bool* linked);

// The one extract_lines() uses.
LinesWriter lines_writer = util::choose_build<LinesWriter>(
    util::VectorBuild::kWidest, write_no_lines_at_once, write_lines_with_pairs_sse2,
    write_lines_with_pairs_avx2);

}  // namespace

bool take_lines_with(util::VectorBuild which) {
  return util::use_build<LinesWriter>(&lines_writer, which, write_no_lines_at_once,
                                      write_lines_with_pairs_sse2, write_lines_with_pairs_avx2);
}

namespace {

}  // namespace

int extract_lines(dos::Stream* in, const char* in_name, dos::Stream* out, dos::Stream* log, bool* missed_anchors) {
  ListLines<Markup::kAsFound> lists(out, log);
  // Until the first link line or the first such anchor, every line is
  // looked at for one; from then on only the lines that can matter.
  bool linked = false;
  bool other_anchor = false;
  for (;;) {
    if (linked || other_anchor) {
      if (lines_writer(in, out, log, &linked) > 0) continue;
      // A line with no "<A" and no "<H" holds neither an anchor nor a heading.
      dos::skip_lines_without(in, '<', 'A', 'H');
    }
    dos::Line line;
    const int got = dos::read_line(in, &line);
    if (got <= 0) {
      *missed_anchors = !linked && other_anchor;
      if (got < 0) {
        dos::write_text(dos::messages(), "file read error (in)\n");
        say_why(in_name);
      }
      return got;
    }
    if (!linked && !other_anchor) other_anchor = holds_other_anchor(line.text());
    if (write_list_line(line.text(), lists)) linked = true;
  }
}

}  // namespace parn

