#include "bookmark_maker/list_writer.h"
#include "bookmark_maker/list_line.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/plain_lines.h"
#include "text_stream/same_file.h"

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

}  // namespace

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
  // Plain lines come many at a time, and a link among them, the common
  // line, is written as write_line() writes it with no split: its fields
  // are whole. Any other line comes alone.
  long line_number = 1;
  int got;
  for (;;) {
    dos::Room room;  // in the document's buffer, kept from link to link
    const int taken = dos::take_plain_lines(
        list, url_list::kFieldSeparator, kLinesAtOnce,
        [&](char* bytes, std::size_t length, std::size_t tab) {
          if (tab < length && bytes[tab + 1] != url_list::kDirectiveMark) {
            dos::write_fields_in_blocks<kLinkEntry>(
                out, &room, std::string_view(bytes + tab + 1, length - tab - 1),
                std::string_view(bytes, tab));
          } else {
            dos::give_back(out, &room);
            dos::Line plain;
            plain.bytes = bytes;
            plain.length = plain.text_length = length;
            plain.mark = tab;
            plain.newline = true;
            write_line(out, plain, false, line_number);
          }
          ++line_number;
        });
    dos::give_back(out, &room);
    if (taken > 0) continue;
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
