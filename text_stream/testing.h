// What the tests of the stream layer look at beside the callers' API.
#ifndef TEXT_STREAM_TESTING_H_
#define TEXT_STREAM_TESTING_H_

#include <cstddef>

namespace dos {

// Number of streams open now, standard output not counted.
int open_stream_count();

// Bytes that the view reader's scan for the end of a line has looked at
// since the program began: each byte of a line once, however many reads
// the line took to arrive.
std::size_t line_bytes_scanned();

}  // namespace dos

#endif  // TEXT_STREAM_TESTING_H_
