// What the tests of the list writer set beside the callers' API.
#ifndef BOOKMARK_MAKER_TESTING_H_
#define BOOKMARK_MAKER_TESTING_H_

namespace sorv {

// How write_list() takes runs of plain lines: with the widest vector unit
// the processor runs, as it does unless told; one line at a time, the way
// every other line goes; or with the SSE2 or AVX2 build of the run's loop.
enum class PlainLines { kWidest, kOneAtATime, kSse2, kAvx2 };

// Makes write_list() take plain lines `way` from now on. Returns false, and
// changes nothing, when this processor cannot (AVX2 on one without it).
bool write_plain_lines_with(PlainLines way);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_TESTING_H_
