// Reading the URL list (url_list/url_list_format.h): the split of one line
// into its fields.
#ifndef BOOKMARK_MAKER_LIST_LINE_H_
#define BOOKMARK_MAKER_LIST_LINE_H_

#include <string_view>

#include "text_stream/text_stream.h"
#include "url_list/attributes.h"
#include "url_list/url_list_format.h"

namespace sorv {

// Splits a list line, as the reader delivers it, in place at the first TAB
// of its text (`line.mark`): `title` is what stands before it, `href` what
// stands after it, up to the newline. When a link line or an include line
// holds a second TAB and what follows it is a field of attributes
// (url_list/attributes.h), `href` ends before that TAB and `attributes`
// holds them; else `attributes` holds none and the TAB is the href field's.
// The fields point into the line. An include line's, which name a file and
// a folder, are zero-terminated too: a zero is written over the TAB and
// over the byte after the href field. Any other line is left as it stands.
// Returns 0, or -1 when the text has no TAB or no newline right after it (a
// NUL cut it short, or it is the last line and has none); the fields are
// then of no use.
int split_list_line(const dos::Line& line, std::string_view* title, std::string_view* href,
                    url_list::Attributes* attributes);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_LIST_LINE_H_
