// What the tests of the list writer set beside the callers' API: hooks that
// the program implements for them.
#ifndef BOOKMARK_MAKER_TEST_HOOKS_H_
#define BOOKMARK_MAKER_TEST_HOOKS_H_

#include "util/vector_build.h"

namespace sorv {

// Makes write_list() take runs of plain lines with the build `which` of
// its loop from now on: the widest the processor runs, as it does unless
// told, or the plain twin, with which every line goes one at a time.
// Returns false, and changes nothing, when this processor cannot run it.
bool write_plain_lines_with(util::VectorBuild which);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_TEST_HOOKS_H_
