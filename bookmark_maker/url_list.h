// Reading the URL list (url_list/url_list_format.h): the split of one line
// into its two fields.
#ifndef BOOKMARK_MAKER_URL_LIST_H_
#define BOOKMARK_MAKER_URL_LIST_H_

#include <cstddef>
#include <string_view>

#include "url_list/url_list_format.h"

namespace sorv {

// Splits one line piece in place at its first TAB, which stands at offset
// `tab` (`length` or more when there is none): `title` is what stands before
// it, `href` what stands after it up to the newline that ends the piece.
// `line` holds `length` bytes, the text of a piece as the reader delivers it,
// so a newline can stand only as its last byte. The fields point into
// `line`. An include line's, which name a file and a folder, are
// zero-terminated too: a zero is written over the TAB and the newline. Any
// other line is left as it stands, which keeps a mapped file's pages
// unwritten. Returns 0, or -1 when the piece has no TAB or does not end in
// a newline; the fields are then of no use.
int split_list_line(char* line, std::size_t length, std::size_t tab, std::string_view* title,
                    std::string_view* href);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_URL_LIST_H_
