// What the tests of the link extractor set beside the callers' API: hooks
// that the program implements for them.
#ifndef LINK_EXTRACTOR_TEST_HOOKS_H_
#define LINK_EXTRACTOR_TEST_HOOKS_H_

#include "util/vector_build.h"

namespace parn {

// Makes the default mode take the lines with "<A" or "<H", once only they
// can matter, with the build `which` of its loop from now on: the widest
// the processor runs, as it does unless told, or the plain twin, with which
// they go one at a time after the lines without are passed over. Returns
// false, and changes nothing, when this processor cannot run it.
bool take_lines_with(util::VectorBuild which);

}  // namespace parn

#endif  // LINK_EXTRACTOR_TEST_HOOKS_H_
