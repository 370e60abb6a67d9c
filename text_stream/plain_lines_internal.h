// What the readers of text_stream/plain_lines.h need of the stream, apart
// from the callers' API: the reader's cursor. Included by plain_lines.h
// only; callers read lines through read_line() and plain_lines.h.
#ifndef TEXT_STREAM_PLAIN_LINES_INTERNAL_H_
#define TEXT_STREAM_PLAIN_LINES_INTERNAL_H_

#include "text_stream/text_stream.h"

namespace dos {

// Where the bytes not yet taken begin, and `end`, before which a line taken
// in place must end, which leaves kReadablePastLine bytes and a 64-byte load
// after it in the buffer; null when the stream has ended. took_lines() then
// says where the next line begins.
char* unread_lines(Stream* in, char** end);
void took_lines(Stream* in, char* next);

}  // namespace dos

#endif  // TEXT_STREAM_PLAIN_LINES_INTERNAL_H_
