// The list writer: turns one URL list file into one list block of the
// bookmark document, and every completed include line in it into a nested
// folder, up to kMaxIncludeDepth lists one inside the other.
#ifndef BOOKMARK_MAKER_LIST_WRITER_H_
#define BOOKMARK_MAKER_LIST_WRITER_H_

#include <string_view>

#include "bookmark_maker/document_format.h"
#include "text_stream/text_stream.h"
#include "url_list/attributes.h"
#include "url_list/url_list_format.h"

namespace sorv {

constexpr int kMaxIncludeDepth = url_list::kMaxNesting;

// Tells the list writer about the document before the first write_list():
// its file name, which no include line may read; its format, which says
// whether raw HTML lines are written or refused and whether attributes are
// written; and the user the command line names, or null for none, which
// the format's user lines name unless the top-level list names the
// document.
void begin_document(const char* output_name, const DocumentFormat& format, const char* user);

// True once the document is known to be wrong: an include line named the
// document itself, or a list could not be read to its end. The document is
// then not to be put in place.
bool document_is_refused();

// How many lines of the lists were left out of the document so far because
// they were refused: bad lines and directives in error.
long refused_line_count();

// Opens the top-level URL list `list_name` for reading, past a byte order
// mark at its start. Returns null, after printing "<name>: file open error"
// and, on the warnings stream, why, when it cannot be opened.
dos::Stream* open_list(const char* list_name);

// Writes the list block of the open URL list `list`, named `list_name`, to
// `out`, headed by "<DT><H3>folder_heading</H3>" unless `folder_heading` is
// null (with the folder's attributes in the tag, when there are any and the
// format writes them), prints progress and bad lines on the messages stream, and why each
// line was refused on the warnings stream ("sorv: links.txt:4: no TAB
// between the title and the URL"), and closes `list`. A line longer than
// the line buffer is one bad line. The top-level list (the first written)
// may name the document on its first lines ("#title", "#h1"): the format's
// user lines come before its block, once those lines are read. Returns -1 when the list would be the ninth open at once (nothing
// is written then), 0 otherwise. The name and the heading must stay valid
// until it returns; an included list's stand in the including list's line,
// which that list does not read past while it waits.
int write_list(dos::Stream* list, const char* list_name, dos::Stream* out,
               const char* folder_heading, const url_list::Attributes* folder_attributes = nullptr);

// Carries out the directive line whose fields are `title` and `href` (which
// begins with '#'; an include line's are both zero-terminated), with the
// folder's `attributes` on an include line. A relative
// list name that does not open from the current directory is opened from
// the folder of the list that holds the line; the document is refused if it
// is the file opened either way. Returns 0
// when it was carried out or is to be skipped, -1 when it is refused, and for
// an include line -1 when the list is the output or cannot be opened, else
// what write_list() returns.
int apply_directive(dos::Stream* out, std::string_view title, std::string_view href,
                    const url_list::Attributes& attributes);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_LIST_WRITER_H_
