// The run of the bookmark maker, from its banner to its exit status.
#ifndef BOOKMARK_MAKER_SORV_H_
#define BOOKMARK_MAKER_SORV_H_

namespace sorv {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 255;

// Runs `sorv URLlist outfile [-ns [username]]` with argv[0] the program's
// name, printing on standard output. Returns the exit status: 255 for too few
// arguments, a list that is the output file, or an output that cannot be
// opened; otherwise 0, or 255 when closing the output fails.
int run(int argc, const char* const* argv);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_SORV_H_
