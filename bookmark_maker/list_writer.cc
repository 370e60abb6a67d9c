#include "bookmark_maker/list_writer.h"
#include "bookmark_maker/list_line.h"
#include "bookmark_maker/test_hooks.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/plain_lines.h"
#include "text_stream/same_file.h"
#include "util/bits_avx2_internal.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace sorv {

namespace {

// A link of the document, and a raw HTML line. They are written for nearly
// every line, so they stand here once rather than as literals built at each
// call.
constexpr dos::Format kLinkEntry = " <DT><A HREF=\"%s\">%s</A>\n";
constexpr dos::Format kRawHtml = "%s\n";

const char* document_name = "";
bool netscape_mode = false;
bool document_refused = false;  // an include named it, or a list was cut short
int include_depth = 0;  // lists being written, one inside the other

// Reads the next line of a list. A line longer than the line buffer comes
// in pieces, of which only the first is delivered: the rest are passed over,
// so that no piece of a line is ever taken for a line, and `too_long` is
// set. Returns what the first read returned; the end of the file or an
// error met in passing over is returned by the next read.
int read_list_line(dos::Stream* list, dos::Line* line, bool* too_long) {
  const int got = dos::read_line(list, line, url_list::kFieldSeparator);
  *too_long = got == dos::kLineBufferSize - 1 && !line->newline;
  if (*too_long) {
    dos::Line rest;
    while (dos::read_line(list, &rest) > 0 && !rest.newline) {
    }
  }
  return got;
}

// Carries out one list line: a link, a directive, or a line said to be bad.
void write_line(dos::Stream* out, const dos::Line& line, bool too_long, long line_number) {
  std::string_view title;
  std::string_view href;
  if (too_long || split_list_line(line, &title, &href) != 0) {
    dos::write_format(dos::messages(), "line #%d: bad format\n", {line_number});
  } else if (href.starts_with(url_list::kDirectiveMark)) {
    if (apply_directive(out, title, href) < 0) {
      dos::write_format(dos::messages(), "line #%d: error\n", {line_number});
    }
  } else {
    dos::write_fields<kLinkEntry>(out, href, title);
  }
}

// Lines taken at once from the list's buffer.
constexpr int kLinesAtOnce = 1024;

// The loop of write_list() for a run of plain lines, the common ones, taken
// many at a time: a link, a comment and a raw HTML line are written as
// write_line() writes them, with no split (the fields of a plain line are
// whole) and into room kept in the document's buffer; any other line goes
// to write_line(). Returns how many lines it took, 0 when the next line is
// not plain, with `*line_number` moved past them.
template <std::uint64_t (*kControlBits)(const char*)>
[[gnu::always_inline]] inline int write_plain_lines(dos::Stream* list, dos::Stream* out,
                                                    long* line_number) {
  dos::Room room;
  long number = *line_number;
  const int taken = dos::take_plain_lines<kControlBits>(
      list, url_list::kFieldSeparator, kLinesAtOnce,
      [&](char* bytes, std::size_t length, std::size_t tab) {
        const bool split = tab < length;
        const std::string_view title(bytes, tab);
        const std::string_view href(bytes + tab + 1, split ? length - tab - 1 : 0);
        if (split && !href.starts_with(url_list::kDirectiveMark)) {
          room = dos::write_fields_in_blocks<kLinkEntry>(out, room, href, title);
        } else if (split && href == url_list::kCommentDirective) {
          // skipped, as apply_directive() skips it
        } else if (split && href == url_list::kHtmlDirective && !netscape_mode) {
          room = dos::write_fields_in_blocks<kRawHtml>(out, room, title);
        } else {
          dos::give_back(out, room);
          room = dos::Room();
          dos::Line plain;
          plain.bytes = bytes;
          plain.length = plain.text_length = length;
          plain.mark = tab;
          plain.newline = true;
          write_line(out, plain, false, number);
        }
        ++number;
      });
  dos::give_back(out, room);
  *line_number = number;
  return taken;
}

// write_plain_lines() built for each vector unit, and its plain twin, which
// writes none and leaves every line to go one at a time.
int write_plain_lines_sse2(dos::Stream* list, dos::Stream* out, long* line_number) {
  return write_plain_lines<util::control_bits>(list, out, line_number);
}
#if defined(UTIL_HAS_AVX2)
__attribute__((target("avx2"))) int write_plain_lines_avx2(dos::Stream* list, dos::Stream* out,
                                                           long* line_number) {
  return write_plain_lines<util::control_bits_avx2>(list, out, line_number);
}
#else
constexpr int (*write_plain_lines_avx2)(dos::Stream*, dos::Stream*, long*) = nullptr;
#endif
int write_no_plain_lines(dos::Stream*, dos::Stream*, long*) { return 0; }

using PlainLinesWriter = int (*)(dos::Stream* list, dos::Stream* out, long* line_number);

// The one write_list() uses.
PlainLinesWriter plain_lines_writer = util::choose_build<PlainLinesWriter>(
    util::VectorBuild::kWidest, write_no_plain_lines, write_plain_lines_sse2, write_plain_lines_avx2);

}  // namespace

bool write_plain_lines_with(util::VectorBuild which) {
  return util::use_build<PlainLinesWriter>(&plain_lines_writer, which, write_no_plain_lines,
                                           write_plain_lines_sse2, write_plain_lines_avx2);
}

void begin_document(const char* output_name, bool netscape) {
  document_name = output_name;
  netscape_mode = netscape;
  document_refused = false;
}

bool document_is_refused() { return document_refused; }

dos::Stream* open_list(const char* list_name) {
  dos::Stream* list = dos::open_read(list_name);
  if (!list) {
    dos::write_format(dos::messages(), "%s: file open error\n", {list_name});
    return nullptr;
  }
  dos::skip_byte_order_mark(list);
  return list;
}

int write_list(dos::Stream* list, const char* list_name, dos::Stream* out,
               const char* folder_heading) {
  dos::Stream* console = dos::messages();
  if (include_depth == kMaxIncludeDepth) {
    dos::close(list);
    dos::write_format(console, "too many #include (called from (%d))\n",
                      {include_depth});
    return -1;
  }
  ++include_depth;
  dos::write_format(console, "(%d) %s: processing...\n",
                    {include_depth, list_name});
  if (folder_heading) {
    dos::write_format(out, "<DT><H3>%s</H3>\n", {std::string_view(folder_heading)});
  }
  dos::write_text(out, "<DL><P>\n");

  // Each line is split where it was read, in the list's own stream, so the
  // fields of an include line stay put while the included list is read.
  // Runs of plain lines are written many at a time; any other line comes
  // alone.
  long line_number = 1;
  int got;
  for (;;) {
    if (plain_lines_writer(list, out, &line_number) > 0) continue;
    dos::Line line;
    bool too_long;
    if ((got = read_list_line(list, &line, &too_long)) <= 0) break;
    write_line(out, line, too_long, line_number);
    ++line_number;
  }
  if (got < 0) {
    dos::write_format(console, "%s: file read error\n", {list_name});
    document_refused = true;
  }

  dos::write_text(out, "</DL><P>\n");
  dos::write_format(console, "(%d) %s: done!\n", {include_depth, list_name});
  dos::close(list);
  --include_depth;
  return 0;
}

int apply_directive(dos::Stream* out, std::string_view title, std::string_view href) {
  if (href.starts_with(url_list::kIncludeDirective)) {
    const std::string_view included = href.substr(url_list::kIncludeDirective.size());
    if (included.empty()) return 0;  // a placeholder not yet completed
    // Reading the document while it is written would copy it into itself.
    if (dos::same_file(included.data(), document_name)) {
      dos::write_format(dos::messages(), "%s: bad file name(in/out)\n", {included});
      document_refused = true;
      return -1;
    }
    dos::Stream* list = open_list(included.data());
    if (!list) return -1;
    return write_list(list, included.data(), out, title.data());
  }
  if (href == url_list::kCommentDirective) return 0;
  if (netscape_mode) return -1;
  if (href == url_list::kHtmlDirective) {
    dos::write_fields<kRawHtml>(out, title);
    return 0;
  }
  return -1;
}

}  // namespace sorv
