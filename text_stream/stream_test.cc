// Opening and closing streams: names, failures, the table of streams.
#include "text_stream/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support/test_support.h"
#include "test_support/text_model.h"
#include "text_stream/stream_test_helper.h"
#include "text_stream/test_hooks.h"

namespace stream_test {
namespace {

using test_support::TempDir;
using test_support::visible;

TEST(Open, NamesAndFailures) {
  TempDir dir;
  dir.write("list.txt", "line\n");
  EXPECT_EQ((std::vector<std::string>{"line\n", "0"}),
            read_pieces("  " + dir.path() + "/list.txt", 2048))
      << "leading spaces are skipped";
  EXPECT_EQ(nullptr, dos::open_read((dir / "missing").c_str()));
  EXPECT_EQ(nullptr, dos::open_read(dir.path().c_str())) << "a directory";
  EXPECT_EQ(nullptr, dos::open_write(dir.path().c_str())) << "a directory";
  EXPECT_EQ(nullptr, dos::open_write((dir / "no/such/dir").c_str()));
  // open_write() claims its stream before it tries the file, so both failed writes above had to
  // give a claimed slot back for the count to be 0.
  EXPECT_EQ(0, dos::open_stream_count());
}

TEST(Open, TableRunsOutAndRecovers) {
  TempDir dir;
  dir.write("f", "");
  std::vector<dos::Stream*> open;
  for (int i = 0; i < dos::kMaxStreams; ++i) {
    open.push_back(dos::open_read((dir / "f").c_str()));
    ASSERT_NE(nullptr, open.back());
  }
  // open_read() claims a stream only after the file is open, so this refusal comes late and must
  // also close the new descriptor.
  EXPECT_EQ(nullptr, dos::open_read((dir / "f").c_str()));
  EXPECT_EQ(dos::kMaxStreams, dos::open_stream_count());
  for (dos::Stream* s : open) dos::close(s);
  EXPECT_EQ(0, dos::open_stream_count());
}

TEST(Close, ReportsFailedWrites) {
  dos::Stream* out = dos::open_write("/dev/full");
  ASSERT_NE(nullptr, out);
  // The text only reaches the buffer here, as 6 bytes with its CR LF, so nothing has failed yet;
  // /dev/full refuses the write when close() drains the buffer.
  dos::write_text(out, "lost\n");
  EXPECT_EQ(-1, dos::close(out));
  EXPECT_EQ(0, dos::open_stream_count()) << "released even so";
}

// Each failure says why, as the errno of the call that failed: a write's,
// not that of the sync or close after it.
TEST(LastError, SaysWhyEachFailureFailed) {
  TempDir dir;
  dir.write("f", "");
  // Both helpers give 0 when the open succeeds, which no errno equals, and release the stream so
  // that later counts hold.
  const auto opened_read = [](const std::string& name) {
    if (dos::Stream* in = dos::open_read(name.c_str())) {
      dos::close(in);
      return 0;
    }
    return dos::last_error();
  };
  const auto opened_write = [](const std::string& name) {
    if (dos::Stream* out = dos::open_write(name.c_str())) {
      // close() would install the output under its name; discard() abandons it instead.
      dos::discard(out);
      return 0;
    }
    return dos::last_error();
  };
  EXPECT_EQ(ENOENT, opened_read(dir / "missing"));
  EXPECT_EQ(EISDIR, opened_read(dir.path())) << "a directory";
  // "f" is a regular file, so the path cannot go through it.
  EXPECT_EQ(ENOTDIR, opened_read(dir / "f/x"));
  EXPECT_EQ(ENOENT, opened_write(dir / "no/dir/out"));
  EXPECT_EQ(EISDIR, opened_write(dir.path())) << "a directory";
  EXPECT_EQ(ENOENT, opened_write("")) << "an empty name, as open(2) has it";
  EXPECT_EQ(ENOENT, opened_write("   ")) << "spaces alone, skipped as before a name";

  std::vector<dos::Stream*> open;
  for (int i = 0; i < dos::kMaxStreams; ++i) open.push_back(dos::open_read((dir / "f").c_str()));
  EXPECT_EQ(EMFILE, opened_read(dir / "f")) << "every stream in use";
  // The claim comes before the name is looked at, so this fails with EMFILE and "g" is never
  // created.
  EXPECT_EQ(EMFILE, opened_write(dir / "g")) << "every stream in use";
  for (dos::Stream* s : open) dos::close(s);

  dos::Stream* full = dos::open_write("/dev/full");
  ASSERT_NE(nullptr, full);
  dos::write_text(full, "lost\n");
  EXPECT_EQ(-1, dos::finish(full));
  EXPECT_EQ(ENOSPC, dos::last_error());
  // finish() has already set the descriptor to -1, so close() writes nothing again; it reports the
  // error kept in the writer, which is still ENOSPC.
  EXPECT_EQ(-1, dos::close(full));
  EXPECT_EQ(ENOSPC, dos::last_error()) << "the write's, after it is closed too";

  // This file opens like any other, but a read at offset 0 asks for an unmapped address and fails
  // with EIO, which gives a read error without a replaced read().
  dos::Stream* memory = dos::open_read("/proc/self/mem");
  ASSERT_NE(nullptr, memory);
  dos::Line line;
  EXPECT_EQ(-1, dos::read_line(memory, &line));
  EXPECT_EQ(EIO, dos::last_error());
  dos::close(memory);
  EXPECT_EQ(0, dos::open_stream_count());
}

}  // namespace
}  // namespace stream_test
