// What the stream layer tells its tests beside the callers' API.
#ifndef TEXT_STREAM_TEST_HOOKS_H_
#define TEXT_STREAM_TEST_HOOKS_H_

#include <cstddef>

namespace dos {

// Number of streams open now, standard output not counted.
int open_stream_count();

#if defined(TEXT_STREAM_TEST_COUNTERS)
// Bytes that the view reader's scan for the end of a line has looked at
// since the program began: each byte of a line once, however many reads
// the line took to arrive. Counted only in the stream layer's build for
// its tests (text_stream_counted), never in the programs.
std::size_t line_bytes_scanned();
#endif

}  // namespace dos

#endif  // TEXT_STREAM_TEST_HOOKS_H_
