// What the tests of the stream layer share: reads of files that arrive in
// the ways a pipe or a slow disk brings them (the test executable's own
// read(), write() and fallocate(), in place of the C library's), and the
// readers that read a whole file into pieces for a table to compare.
#ifndef TEXT_STREAM_STREAM_TEST_HELPER_H_
#define TEXT_STREAM_STREAM_TEST_HELPER_H_

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text_stream/text_stream.h"

namespace stream_test {

// The ways a file's bytes can arrive: in whole blocks, as read(2) brings a
// file's; a few bytes a read, as a pipe may bring them, so that a read ends
// inside a byte order mark and a line is gathered over many reads; or in
// reads that each end right after a CR, as a pipe does when its writer wrote
// the CR last, with the buffer's bytes after it left from earlier reads. The
// reading tests try each; a ReadWith sets one for its scope, from the start
// of its pattern, and may make one read fail.
enum class Reads { kWholeBlocks, kShort, kEndingAfterCr, kTiny };
struct Way {
  const char* name;
  Reads reads;
};
inline constexpr Way kEveryWay[] = {
    {"whole blocks", Reads::kWholeBlocks},
    {"short reads", Reads::kShort},
    {"reads that end after a CR", Reads::kEndingAfterCr},
};
// Reads of 1 to 7 bytes each, as a slow pipe brings them, for a test of its own.
inline constexpr Way kTinyReads = {"tiny reads", Reads::kTiny};

class ReadWith {
 public:
  explicit ReadWith(const Way& way, unsigned failing = 0);
  ~ReadWith();
  ReadWith(const ReadWith&) = delete;
  ReadWith& operator=(const ReadWith&) = delete;
};

// The sizes of the writes to files, while a test asks for them.
extern bool recording_writes;
extern std::vector<std::size_t> write_sizes;

// The fallocate() call that fails with ENOSPC, counted from the start of a
// test that sets it; 0 for none.
extern unsigned fallocate_count;
extern unsigned failing_fallocate;

dos::Stream* open_file(const std::string& path);

// Reads the whole file in pieces through a buffer of `size` bytes. The last
// element is the final result (0 or -1) as text, so that a table row states
// how the reading ended too.
std::vector<std::string> read_pieces(const std::string& path, int size);

// Reads the whole file as line views, checking each view's text length and
// mark.
std::vector<std::string> read_views(const std::string& path, char mark);

// The texts of the pieces, each cut at its first NUL, one after the other,
// then how the reading ended.
std::string joined_texts(const std::vector<std::string>& pieces);

// What read_text() gives for the whole file, in the same form;
// `cut_at_cr_lf` counts the stretches that end right before a CR LF.
std::string read_texts(const std::string& path, dos::CrLf cr_lf = dos::CrLf::kEndsStretch,
                       std::size_t* cut_at_cr_lf = nullptr);

// Lines that a reader takes at once, adding them to `kept`; returns how
// many.
using AtOnce = std::function<int(dos::Stream* in, std::vector<std::string>* kept)>;

// Reads the whole file a line at a time, passing over the lines without
// "<A" or "<H" before each, in the form read_pieces() gives; with
// `at_once`, the lines it can take come first, each time.
std::vector<std::string> read_skipping(const std::string& path, const AtOnce& at_once = {});

// Two blocks and more of text and newlines, with the nine `words` strewn in.
std::string page_bytes(std::mt19937& random, const char* const (&words)[9]);

// "" when `got` holds the pieces `expected` holds, else where they first
// differ, in a few lines: a broken reader's pieces, of megabytes, are never
// printed whole.
std::string first_difference(const std::vector<std::string>& expected, const std::vector<std::string>& got);
std::string first_difference(const std::string& expected, const std::string& got);

}  // namespace stream_test

#endif  // TEXT_STREAM_STREAM_TEST_HELPER_H_
