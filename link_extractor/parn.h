// The run of the link extractor, from its arguments to its exit status.
#ifndef LINK_EXTRACTOR_PARN_H_
#define LINK_EXTRACTOR_PARN_H_

namespace parn {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 255;

// Runs `parn infile outfile [-m] [-b base] [-t] [-l [filename]]` with
// argv[0] the program's name, the options in any order (parn_options.h):
// writes a link line for the first anchor of each line of the page and an
// include placeholder for each line with a heading instead, or with "-m" one
// for every link and heading of the page read as HTML, in its charset, with
// "-b" its links resolved against the page's address, with "-t" as a list
// tree (list_tree.h), and with "-l" the placeholders (or the tree's folder
// lines) to the heading log too. A refused command line opens no file.
// Prints only failures, on the messages stream, each with which file and
// why on the warnings stream (failures.h); and there the hints of a run that
// goes on (an unknown charset, a BASE that names nothing here). Returns 0
// after a complete run, 255 after any failure.
int run(int argc, const char* const* argv);

}  // namespace parn

#endif  // LINK_EXTRACTOR_PARN_H_
