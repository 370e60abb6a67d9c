#include "bookmark_maker/list_writer.h"

#include <cstring>

#include "bookmark_maker/url_list.h"

namespace sorv {

namespace {

char shared_line[dos::kLineBufferSize];
const char* document_name = "";
bool netscape_mode = false;
int include_depth = 0;  // lists being written, one inside the other

// The names of the lists being written, one per level. An included list's
// name stands in the including level's line, which the included list's own
// lines overwrite, and it is still needed for the done message.
char list_names[kMaxIncludeDepth][dos::kLineBufferSize];

const char* keep_name(int level, const char* name) {
  char* kept = list_names[level];
  std::size_t length = std::strlen(name);
  if (length >= sizeof list_names[level]) length = sizeof list_names[level] - 1;
  std::memcpy(kept, name, length);
  kept[length] = '\0';
  return kept;
}

}  // namespace

char* line_buffer() { return shared_line; }

void begin_document(const char* output_name, bool netscape) {
  document_name = output_name;
  netscape_mode = netscape;
}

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
  list_name = keep_name(include_depth, list_name);
  ++include_depth;
  dos::write_format(console, "(%d) %s: processing...\n",
                    {include_depth, list_name});
  if (folder_heading) {
    dos::write_format(out, "<DT><H3>%s</H3>\n", {folder_heading});
  }
  dos::write_text(out, "<DL><P>\n");

  long line_number = 1;
  int got;
  while ((got = dos::read_line(list, shared_line, sizeof shared_line)) > 0) {
    const char* title;
    const char* href;
    if (split_list_line(shared_line, &title, &href) != 0) {
      dos::write_format(console, "line #%d: bad format\n", {line_number});
    } else if (href[0] == kDirectiveMark) {
      if (apply_directive(out, title, href) < 0) {
        dos::write_format(console, "line #%d: error\n", {line_number});
      }
    } else {
      dos::write_format(out, " <DT><A HREF=\"%s\">%s</A>\n", {href, title});
    }
    ++line_number;
  }
  if (got < 0) dos::write_format(console, "%s: file read error\n", {list_name});

  dos::write_text(out, "</DL><P>\n");
  dos::write_format(console, "(%d) %s: done!\n", {include_depth, list_name});
  dos::close(list);
  --include_depth;
  return 0;
}

int apply_directive(dos::Stream* out, const char* title, const char* href) {
  if (std::strncmp(href, kIncludeDirective, kIncludeDirectiveLength) == 0) {
    const char* included = href + kIncludeDirectiveLength;
    if (*included == '\0') return 0;  // a placeholder not yet completed
    // Reading the document while it is written would copy it into itself.
    if (dos::same_file(included, document_name)) {
      dos::write_format(dos::messages(), "%s: bad file name(in/out)\n", {included});
      return -1;
    }
    dos::Stream* list = open_list(included);
    if (!list) return -1;
    return write_list(list, included, out, title);
  }
  if (std::strcmp(href, kCommentDirective) == 0) return 0;
  if (netscape_mode) return -1;
  if (std::strcmp(href, kHtmlDirective) == 0) {
    dos::write_format(out, "%s\n", {title});
    return 0;
  }
  return -1;
}

}  // namespace sorv
