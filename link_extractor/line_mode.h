// parn's default mode: the page read a line at a time by the line rules
// (html_scanner.h), each line with an anchor a link line, each with a
// heading an include placeholder.
#ifndef LINK_EXTRACTOR_LINE_MODE_H_
#define LINK_EXTRACTOR_LINE_MODE_H_

#include "text_stream/text_stream.h"

namespace parn {

// Writes a URL list line for every line of `in`, the page named `in_name`,
// that has one to `out` (its placeholders to `log` too, unless it is null),
// and sets `missed_anchors` when it wrote no link line though the page holds
// an anchor that only -m reads. Returns 0, or -1 when the page could not be
// read to its end, which it said (failures.h).
int extract_lines(dos::Stream* in, const char* in_name, dos::Stream* out, dos::Stream* log, bool* missed_anchors);

}  // namespace parn

#endif  // LINK_EXTRACTOR_LINE_MODE_H_
