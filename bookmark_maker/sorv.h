// The run of the bookmark maker, from its banner to its exit status.
#ifndef BOOKMARK_MAKER_SORV_H_
#define BOOKMARK_MAKER_SORV_H_

namespace sorv {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 255;

// Runs `sorv URLlist outfile [-ns [username]]` with argv[0] the program's
// name, printing on the messages stream, and on the warnings stream which
// file failed and why. Every word of the command line is used or refused: a
// refused one, or a missing name, gives the usage and a line naming it, and
// no file is opened. Returns the exit status: 255 for a command line refused
// or too short, an output that is the list or a frame file, a list or an
// output that cannot be opened, an include line that names the output, a
// list or frame file that cannot be read to its end, or an output that
// cannot be written whole, each of which leaves a previous document as it
// was; otherwise 0.
int run(int argc, const char* const* argv);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_SORV_H_
