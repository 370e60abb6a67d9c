#include "bookmark_maker/list_writer.h"

#include <cstring>

#include "bookmark_maker/url_list.h"

namespace sorv {

namespace {

char shared_line[dos::kLineBufferSize];
bool netscape_mode = false;
int include_depth = 0;  // lists being written, one inside the other

}  // namespace

char* line_buffer() { return shared_line; }

void set_netscape_mode(bool on) { netscape_mode = on; }

int write_list(const char* list_name, dos::Stream* out,
               const char* folder_heading) {
  dos::Stream* console = dos::standard_output();
  dos::Stream* list = dos::open_read(list_name);
  if (!list) {
    dos::write_format(console, "%s: file open error\n", {list_name});
    return -1;
  }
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
    dos::write_format(out, "<DT><H3>%s</H3>\n", {folder_heading});
  }
  dos::write_text(out, "<DL><P>\n");

  // The fields outlive the shared line: a nested list reads into it while
  // this level's title and href are still in use.
  char title[kFieldSize];
  char href[kFieldSize];
  long line_number = 1;
  int got;
  while ((got = dos::read_line(list, shared_line, sizeof shared_line)) > 0) {
    if (split_list_line(shared_line, title, href) != 0) {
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
    return write_list(included, out, title);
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
