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
  EXPECT_EQ(nullptr, dos::open_read((dir / "f").c_str()));
  EXPECT_EQ(dos::kMaxStreams, dos::open_stream_count());
  for (dos::Stream* s : open) dos::close(s);
  EXPECT_EQ(0, dos::open_stream_count());
}

TEST(Close, ReportsFailedWrites) {
  dos::Stream* out = dos::open_write("/dev/full");
  ASSERT_NE(nullptr, out);
  dos::write_text(out, "lost\n");
  EXPECT_EQ(-1, dos::close(out));
  EXPECT_EQ(0, dos::open_stream_count()) << "released even so";
}

}  // namespace
}  // namespace stream_test
