// The writer: text mode's CR LF, formats, fields in blocks, whole blocks.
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
#include "text_stream/format.h"

namespace stream_test {
namespace {

using test_support::TempDir;
using test_support::visible;

TEST(Write, NewlinesBecomeCrLf) {
  TempDir dir;
  dir.write("out", "old contents that must go");
  dos::Stream* out = dos::open_write(("  " + dir.path() + "/out").c_str());
  ASSERT_NE(nullptr, out);
  dos::write_text(out, "a\nb\r\n\n");
  dos::write_bytes(out, "c\0d\n", 4);
  std::string big(3 * dos::kBlockSize, 'z');
  big[dos::kBlockSize - 1] = '\n';
  dos::write_text(out, big.c_str());
  EXPECT_EQ(0, dos::close(out));
  big.replace(dos::kBlockSize - 1, 1, "\r\n");
  EXPECT_EQ(visible(std::string("a\r\nb\r\r\n\r\nc\0d\r\n", 14) + big),
            visible(dir.read("out")));
}

TEST(Write, FormatTakesValuesAsText) {
  TempDir dir;
  auto written = [&](const dos::Format& format, std::initializer_list<dos::FormatArg> args) {
    dos::Stream* out = dos::open_write((dir / "out").c_str());
    dos::write_format(out, format, args);
    dos::close(out);
    return visible(dir.read("out"));
  };
  EXPECT_EQ(visible("(2) more.txt: done!\r\n"), written("(%d) %s: done!\n", {2, "more.txt"}));
  EXPECT_EQ(visible("100%d %s\r\n!"), written("%s!", {"100%d %s\n"}));
  EXPECT_EQ("0|-7|-9223372036854775808", written("%d|%d|%d", {0, -7, LONG_MIN}));
  EXPECT_EQ("%x %% 5%", written("%x %% 5%", {}));
  EXPECT_EQ("one and ", written("%s and %s", {"one"}));
  EXPECT_EQ(visible("\r\n\r\na\r\n"), written("\n\n%s\n", {"a"}));
}

constexpr dos::Format kEntry = " <DT><A HREF=\"%s\">%s</A>\n";

// write_fields_in_blocks() is the quick twin of write_fields(): fields of
// every length up to past two blocks, from a buffer that may be read past
// them, one line after another across the output's blocks, come out alike.
TEST(Write, FieldsInBlocksAsWrittenOneByOne) {
  TempDir dir;
  std::mt19937 random(99);
  std::string source(500, ' ');
  for (char& c : source) c = static_cast<char>('a' + random() % 26);
  struct Field {
    std::size_t begin;
    std::size_t length;
  };
  std::vector<std::pair<Field, Field>> lines;
  for (std::size_t length = 0; length < 140; ++length) {
    for (int round = 0; round < 200; ++round) {
      lines.push_back({{random() % 300, length}, {random() % 300, random() % 140}});
    }
  }
  auto field = [&](const Field& f) { return std::string_view(source.data() + f.begin, f.length); };
  dos::Stream* one_by_one = dos::open_write((dir / "one").c_str());
  dos::Stream* in_blocks = dos::open_write((dir / "blocks").c_str());
  dos::Room room;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    dos::write_fields<kEntry>(one_by_one, field(lines[i].first), field(lines[i].second));
    room = dos::write_fields_in_blocks<kEntry>(in_blocks, room, field(lines[i].first), field(lines[i].second));
    if (i % 1000 == 999) {  // another write comes between
      dos::give_back(in_blocks, room);
      room = dos::Room();
      dos::write_text(one_by_one, "\n");
      dos::write_text(in_blocks, "\n");
    }
  }
  dos::give_back(in_blocks, room);
  ASSERT_EQ(0, dos::close(one_by_one));
  ASSERT_EQ(0, dos::close(in_blocks));
  const std::string written = dir.read("one");
  EXPECT_GT(written.size(), 2 * dos::kWriteBlockSize);
  EXPECT_TRUE(written == dir.read("blocks"));
}

// An output is written in whole blocks, each where a multiple of the block
// size from its start, but for the last; and the disk space taken for it
// ahead of the writes is given back when it is closed, also when taking it
// fails half way.
TEST(Write, WholeBlocksAndNoSpaceLeftTaken) {
  TempDir dir;
  constexpr std::size_t kPage = 4096;
  for (const unsigned failing : {0u, 1u, 3u}) {
    write_sizes.clear();
    recording_writes = true;
    fallocate_count = 0;
    failing_fallocate = failing;
    dos::Stream* out = dos::open_write((dir / "out").c_str());
    ASSERT_NE(nullptr, out);
    std::string expected;
    std::string line;
    for (int i = 0; expected.size() < 9 * dos::kWriteBlockSize + 12345; ++i) {
      line.assign(static_cast<std::size_t>(i % 97), 'x');
      dos::write_format(out, "%s\n", {std::string_view(line)});
      expected += line + "\r\n";
    }
    ASSERT_EQ(0, dos::close(out));
    recording_writes = false;
    failing_fallocate = 0;
    const std::string how = "fallocate call " + std::to_string(failing) + " failing";
    EXPECT_TRUE(expected == dir.read("out")) << how;
    ASSERT_FALSE(write_sizes.empty());
    for (std::size_t i = 0; i + 1 < write_sizes.size(); ++i) {
      EXPECT_EQ(dos::kWriteBlockSize, write_sizes[i]) << how << ", write " << i;
    }
    struct stat st;
    ASSERT_EQ(0, ::stat((dir / "out").c_str(), &st));
    const std::size_t pages = (static_cast<std::size_t>(st.st_size) + kPage - 1) / kPage;
    EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, (pages + 1) * kPage) << how;
  }
}

}  // namespace
}  // namespace stream_test
