// parn -m: the page read as one stream of HTML, in its charset
// (link_extractor/html/page_reader.h), every link a link line and every
// heading an include placeholder, or with a list tree (list_tree.h) its
// folders as files of their own.
#ifndef LINK_EXTRACTOR_MODERN_MODE_H_
#define LINK_EXTRACTOR_MODERN_MODE_H_

#include "link_extractor/html/web_url.h"
#include "link_extractor/list_tree.h"
#include "text_stream/text_stream.h"

namespace parn {

// Writes the links and headings of `in`, the page named `in_name`, to `out`
// (its placeholders, or the tree's folder lines, to `log` too, unless it is
// null), its links resolved against `base` (or null), as one list or, with
// `tree` (or null), as that tree, whose files are named. Returns 0, or -1
// when the page could not be read to its end or is not read (UTF-16), which
// it said (failures.h).
int extract_modern(dos::Stream* in, const char* in_name, dos::Stream* out, dos::Stream* log, const WebUrl* base,
                   ListTree* tree);

}  // namespace parn

#endif  // LINK_EXTRACTOR_MODERN_MODE_H_
