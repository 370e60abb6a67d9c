#include "link_extractor/parn.h"

#include <unistd.h>

#include <cstring>

#include "link_extractor/html_scanner.h"
#include "link_extractor/html_tokenizer.h"
#include "link_extractor/list_lines.h"
#include "link_extractor/list_tree.h"
#include "link_extractor/page_charset.h"
#include "link_extractor/test_hooks.h"
#include "link_extractor/web_url.h"
#include "link_extractor/views.h"
#include "text_stream/text_stream.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/plain_lines.h"
#include "text_stream/same_file.h"
#include "link_extractor/anchor_bits_internal.h"
#include "text_stream/pair_search_internal.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace parn {

namespace {

constexpr char kDefaultLogName[] = "include.log";

void say(const char* message) {
  dos::write_text(dos::messages(), message);
}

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

// Writes the URL list line of one line of the page, if it has one. Returns
// true for a link line.
[[gnu::noinline]] bool write_list_line(std::string_view line, dos::Stream* out, dos::Stream* log) {
  std::string_view url;
  std::string_view text;
  if (scan_anchor(line, &url, &text) == 0) {
    write_link_line<Markup::kAsFound>(out, text, url);
    return true;
  }
  if (scan_heading(line, &text) == 0) write_heading_line<Markup::kAsFound>(out, log, text);
  return false;
}

// Lines of the page looked at at once, once only the lines with "<A" or
// "<H" can matter.
constexpr int kLinesAtOnce = 1024;

// The lines with "<A" or "<H", taken many at a time, each written as
// extract() writes it; the quick twin of skip_lines_without() and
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
          link = write_list_line({bytes, length}, out, log) || link;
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

// The one extract() uses.
LinesWriter lines_writer = util::choose_build<LinesWriter>(
    util::VectorBuild::kWidest, write_no_lines_at_once, write_lines_with_pairs_sse2,
    write_lines_with_pairs_avx2);

}  // namespace

bool take_lines_with(util::VectorBuild which) {
  return util::use_build<LinesWriter>(&lines_writer, which, write_no_lines_at_once,
                                      write_lines_with_pairs_sse2, write_lines_with_pairs_avx2);
}

namespace {

// Writes a URL list line for every line of the page, and sets
// `missed_anchors` when it wrote no link line though the page holds an
// anchor that only -m reads. Returns 0, or -1 when the page could not be
// read to its end.
int extract(dos::Stream* in, dos::Stream* out, dos::Stream* log, bool* missed_anchors) {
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
      return got;
    }
    if (!linked && !other_anchor) other_anchor = holds_other_anchor(line.text());
    if (write_list_line(line.text(), out, log)) linked = true;
  }
}

// The lists the modern mode writes to: what the tokenizer finds goes there
// as URL list lines, the headings to the log too.
struct Lists {
  dos::Stream* out;
  dos::Stream* log;
};

void write_link(void* context, std::string_view text, std::string_view url) {
  write_link_line<Markup::kEscaped>(static_cast<Lists*>(context)->out, text, url);
}

void write_heading(void* context, int, std::string_view text) {
  const Lists* lists = static_cast<Lists*>(context);
  write_heading_line<Markup::kEscaped>(lists->out, lists->log, text);
}

HtmlTokenizer tokenizer;
PageCharset charset;
ListTree tree;

// What extract_modern() returns for a page it does not read (UTF-16).
constexpr int kPageRefused = -2;

// The modern mode: the page as one stream of HTML, in its charset, its links
// resolved against `base` (or null), as one list or, with `as_tree`, a list
// tree. Returns as extract() does, or kPageRefused.
int extract_modern(dos::Stream* in, dos::Stream* out, dos::Stream* log, const WebUrl* base, bool as_tree) {
  Lists lists{out, log};
  const LinkSink flat{&lists, write_link, write_heading};
  // The first bytes say what the page is, so they are read first.
  static char head[kPrescanLength];
  std::size_t head_length = 0;
  std::string_view text;
  std::string_view rest;
  int got = 1;
  // The tokenizer pays for each stretch: the CRs of CR LFs are taken out
  // rather than end them.
  while (head_length < kPrescanLength && (got = dos::read_text(in, &text, dos::CrLf::kTakenOut)) > 0) {
    const std::size_t room = kPrescanLength - head_length;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(head + head_length, text.data(), n);
    head_length += n;
    rest = slice(text, n);
  }
  if (got < 0) return got;
  charset.find(std::string_view(head, head_length));
  if (charset.kind() == PageCharset::Kind::kUtf16) return kPageRefused;
  if (as_tree) tree.begin(out, log, charset.bookmark_file());
  tokenizer.begin(as_tree ? tree.sink() : &flat, base, charset.bookmark_file(), &charset);
  charset.begin(&tokenizer);
  charset.feed(slice(std::string_view(head, head_length), charset.mark_length()));
  charset.feed(rest);
  while (got > 0 && (got = dos::read_text(in, &text, dos::CrLf::kTakenOut)) > 0) charset.feed(text);
  charset.finish();
  return got;
}

// The page's address given with -b, its bytes, and the text it was read
// from.
WebUrl page_base;
char page_base_bytes[kFieldLimit];
char base_text[kFieldLimit];
char base_file_url[kFieldLimit];

// Writes the file URL of the local path `path` to `to`, made absolute from
// the current directory, with the bytes a URL would read otherwise as
// percent escapes. Returns its length, or 0 when it does not fit or the
// current directory is not known.
std::size_t file_url_of(std::string_view path, char* to, std::size_t room) {
  static char directory[4096];
  std::string_view absolute_from;
  if (path.front() != '/') {
    if (!::getcwd(directory, sizeof directory)) return 0;
    absolute_from = directory;
  }
  std::size_t length = 0;
  const auto put = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto code = static_cast<unsigned char>(c);
      const bool escaped = code <= 0x20 || code == 0x7F || c == '%' || c == '#' || c == '?' || c == '\\';
      if (length + 3 > room) return false;
      if (escaped) {
        to[length++] = '%';
        to[length++] = "0123456789ABCDEF"[code >> 4];
        to[length++] = "0123456789ABCDEF"[code & 15];
      } else {
        to[length++] = c;
      }
    }
    return true;
  };
  if (!put("file://") || !put(absolute_from) || (!absolute_from.empty() && !put("/")) || !put(path)) return 0;
  return length;
}

// Takes BASE, the argument of -b: a URL, or a local path (a name without a
// scheme). Returns false, saying so, when it is no URL that links can be
// resolved against.
bool take_page_base(const char* given) {
  page_base.bytes = page_base_bytes;
  page_base.capacity = sizeof page_base_bytes;
  const std::size_t given_length = std::strlen(given);
  std::string_view url;
  if (given_length < sizeof base_text) url = clean_url(std::string_view(given, given_length), base_text);
  if (!url.empty() && !starts_with_scheme(url)) {
    url = std::string_view(base_file_url, file_url_of(url, base_file_url, sizeof base_file_url));
  }
  if (url.empty() || !parse_url(url, nullptr, &page_base) || page_base.opaque_path) {
    say("bad base URL (-b)\n");
    return false;
  }
  return true;
}

void print_usage() {
  say("usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]\n"
      "\tparn --help | --version\n");
}

}  // namespace

int run(int argc, const char* const* argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_usage();
    return kExitSuccess;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    say("parn " BOOKMARK_TOOLS_VERSION "\n");
    return kExitSuccess;
  }
  if (argc < 3) {
    print_usage();
    return kExitFailure;
  }
  const char* in_name = argv[1];
  const char* out_name = argv[2];
  // "-m" in third place turns the modern mode on and moves the log option
  // one place on.
  const bool modern = argc > 3 && std::strcmp(argv[3], "-m") == 0;
  int option = modern ? 4 : 3;
  // "-b BASE" after "-m" gives the page's address.
  const char* base = nullptr;
  if (modern && argc > option && std::strcmp(argv[option], "-b") == 0) {
    base = argc > option + 1 ? argv[option + 1] : "";
    option += 2;
  }
  // "-t" after them writes a list tree.
  const bool as_tree = modern && argc > option && std::strcmp(argv[option], "-t") == 0;
  if (as_tree) ++option;
  const bool logging = argc > option && std::strcmp(argv[option], "-l") == 0;
  const char* log_name = argc > option + 1 ? argv[option + 1] : kDefaultLogName;
  // No message may go into a file of the run, not even one shown before
  // that file is opened.
  dos::keep_messages_out_of(in_name, dos::Use::kRead);
  dos::keep_messages_out_of(out_name, dos::Use::kWrite);
  if (logging) dos::keep_messages_out_of(log_name, dos::Use::kWrite);
  if (base && !take_page_base(base)) return kExitFailure;
  // A tree's folder files are named after the output, so it needs a name.
  if (as_tree && std::strcmp(out_name, dos::kStandardStream) == 0) {
    print_usage();
    return kExitFailure;
  }
  if (as_tree && !tree.name_files({in_name, out_name, logging ? log_name : nullptr})) return kExitFailure;

  dos::Stream* in = dos::open_read(in_name);
  if (!in) {
    say("file open error (in)\n");
    return kExitFailure;
  }
  // The page is the one large input, read once from start to end.
  dos::read_in_large_blocks(in);
  // The output must not be the page, which it would replace.
  if (dos::same_file(in_name, out_name)) {
    say("bad file name(in/out)\n");
    dos::close(in);
    return kExitFailure;
  }
  // Every name is checked before anything is opened for writing, so a log
  // that clashes leaves an existing output as it was.
  if (logging && (dos::same_file(log_name, in_name) || dos::same_file(log_name, out_name))) {
    say("file open error (log)\n");
    dos::close(in);
    return kExitFailure;
  }
  dos::Stream* out = dos::open_write(out_name);
  if (!out) {
    say("file open error (out)\n");
    dos::close(in);
    return kExitFailure;
  }
  dos::Stream* log = nullptr;
  if (logging) {
    log = dos::open_write(log_name);
    if (!log) {
      say("file open error (log)\n");
      dos::discard(out);
      dos::close(in);
      return kExitFailure;
    }
  }

  int status = kExitSuccess;
  bool missed_anchors = false;
  const int extracted = modern ? extract_modern(in, out, log, base ? &page_base : nullptr, as_tree)
                               : extract(in, out, log, &missed_anchors);
  if (extracted < 0) {
    if (extracted != kPageRefused) say("file read error (in)\n");
    status = kExitFailure;
  }
  dos::close(in);
  // Every output is finished before any is put in place, so that a failure
  // of one leaves the others' old files as well.
  if (as_tree && tree.finish() != 0) status = kExitFailure;
  if (log && dos::finish(log) != 0) {
    say("file write error (log)\n");
    status = kExitFailure;
  }
  if (dos::finish(out) != 0) {
    say("file write error (out)\n");
    status = kExitFailure;
  }
  if (status == kExitSuccess && dos::install_kept() != 0) {
    say("file write error (out)\n");
    status = kExitFailure;
  }
  if (status != kExitSuccess) {
    dos::discard_kept();
    if (log) dos::discard(log);
    dos::discard(out);
    return status;
  }
  if (dos::close(out) != 0) {
    say("file write error (out)\n");
    if (log) dos::discard(log);
    return kExitFailure;
  }
  if (log && dos::close(log) != 0) {
    say("file write error (log)\n");
    return kExitFailure;
  }
  if (missed_anchors) {
    dos::write_format(dos::warnings(), "%s: no <A HREF= anchor; for today's pages use -m\n", {in_name});
  }
  return kExitSuccess;
}

}  // namespace parn
