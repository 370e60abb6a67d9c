// What the tests of the link extractor set beside the callers' API.
#ifndef LINK_EXTRACTOR_TESTING_H_
#define LINK_EXTRACTOR_TESTING_H_

namespace parn {

// How the default mode takes the lines with "<A" or "<H" once only they can
// matter: many at a time with the widest vector unit the processor runs, as
// it does unless told; one at a time, passing over the rest first, the way
// every line goes until then; or with the SSE2 or AVX2 build of the loop.
enum class LinesAtOnce { kWidest, kOneAtATime, kSse2, kAvx2 };

// Makes the default mode take those lines `way` from now on. Returns false,
// and changes nothing, when this processor cannot (AVX2 on one without it).
bool take_lines_with(LinesAtOnce way);

}  // namespace parn

#endif  // LINK_EXTRACTOR_TESTING_H_
