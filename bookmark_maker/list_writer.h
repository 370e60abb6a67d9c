// The list writer: turns one URL list file into one list block of the
// bookmark document, and every completed include line in it into a nested
// folder, up to kMaxIncludeDepth lists one inside the other.
#ifndef BOOKMARK_MAKER_LIST_WRITER_H_
#define BOOKMARK_MAKER_LIST_WRITER_H_

#include "text_stream/text_stream.h"

namespace sorv {

constexpr int kMaxIncludeDepth = 8;

// The one line buffer of the run. Every list level reads into it, and the
// document frame copies the header and footer files through it.
char* line_buffer();

// Netscape mode refuses raw HTML lines. Set once, before the first
// write_list().
void set_netscape_mode(bool on);

// Writes the list block of the URL list `list_name` to `out`, headed by
// "<DT><H3>folder_heading</H3>" unless `folder_heading` is null, and prints
// progress and bad lines on standard output. Returns -1 when the list cannot
// be opened or would be the ninth open at once (nothing is written then),
// 0 otherwise.
int write_list(const char* list_name, dos::Stream* out,
               const char* folder_heading);

// Carries out the directive line whose fields are `title` and `href` (which
// begins with '#'). Returns 0 when it was carried out or is to be skipped, -1
// when it is refused, and for an include line what write_list() returns.
int apply_directive(dos::Stream* out, const char* title, const char* href);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_LIST_WRITER_H_
