// The line reader: read_line(), copy_line(), read_text(), skip_lines_without()
// and skip_byte_order_mark(), on every way the bytes may arrive.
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

struct ReadCase {
  const char* name;
  std::string bytes;
  int size;
  std::vector<std::string> pieces;  // then "0" for the end of the file
};

TEST(ReadLine, TextModeRules) {
  const std::string x2047(2047, 'x');
  const ReadCase cases[] = {
      {"empty file", "", 2048, {"0"}},
      {"LF", "a\nb\n", 2048, {"a\n", "b\n", "0"}},
      {"CR LF", "a\r\nb\r\n", 2048, {"a\n", "b\n", "0"}},
      {"CR CR LF", "a\r\r\n", 2048, {"a\r\n", "0"}},
      {"lone CRs are dropped", "a\rb\rc", 2048, {"abc", "0"}},
      {"CR at the end", "a\r", 2048, {"a", "0"}},
      {"CR keeps a Ctrl-Z", "a\r\x1a" "b\n", 2048, {"a\x1a" "b\n", "0"}},
      {"last line without newline", "a\nb", 2048, {"a\n", "b", "0"}},
      {"Ctrl-Z first ends the file", "\x1a" "after\n", 2048, {"0"}},
      {"Ctrl-Z after a line", "a\n\x1a" "b\n", 2048, {"a\n", "0"}},
      {"Ctrl-Z inside a line", "ab\x1a" "cd\n", 2048, {"ab", "cd\n", "0"}},
      {"Ctrl-Z right after Ctrl-Z", "ab\x1a\x1a" "cd\n", 2048, {"ab", "0"}},
      {"NUL is delivered", std::string("a\0b\n", 4), 2048,
       {std::string("a\0b\n", 4), "0"}},
      {"size 2", "ab\n", 2, {"a", "b", "\n", "0"}},
      {"pieces of 2047", x2047 + x2047 + "yz\n", 2048,
       {x2047, x2047, "yz\n", "0"}},
      {"a line of exactly 2047", x2047.substr(1) + "\n", 2048,
       {x2047.substr(1) + "\n", "0"}},
      {"newline after a full piece", x2047 + "\n", 2048, {x2047, "\n", "0"}},
      {"CR does not count", x2047.substr(1) + "\r\n", 2048,
       {x2047.substr(1) + "\n", "0"}},
  };
  TempDir dir;
  for (const Way& way : kEveryWay) {
    const ReadWith reading(way);
    for (const ReadCase& c : cases) {
      dir.write("in", c.bytes);
      std::vector<std::string> got = read_pieces(dir / "in", c.size);
      ASSERT_EQ(c.pieces.size(), got.size()) << c.name;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(visible(c.pieces[i]), visible(got[i]))
            << c.name << ", piece " << i << ", " << way.name;
      }
    }
  }
}

TEST(ReadLine, AgreesWithByteModelAcrossBlocks) {
  std::mt19937 random(12345);
  const char alphabet[] = {'a', 'b', '\n', '\r', '\0', '<'};
  TempDir dir;
  for (int size : {2, 3, 17, 2048, 70000}) {
    for (int round = 0; round < 4; ++round) {
      std::string bytes(3 * dos::kBlockSize + random() % 1000, 'a');
      // Rare Ctrl-Z keeps most of the input readable past the first one.
      for (char& c : bytes) {
        unsigned r = random() % 1000;
        c = r < 2 ? dos::kCtrlZ : alphabet[r % 6];
      }
      dir.write("in", bytes);
      for (const Way& way : kEveryWay) {
        const ReadWith reading(way);
        ASSERT_EQ("", first_difference(test_support::model_pieces(bytes, size), read_pieces(dir / "in", size)))
            << "size " << size << ", round " << round << ", " << way.name;
      }
    }
  }
}

// The view reader takes lines in place and hands the rest to the exact
// reader; on any mix of bytes both must give what the byte model gives. A
// TAB as the mark takes the short path for plain lines, an 'a' the long one.
TEST(ReadLineView, AgreesWithByteModel) {
  std::mt19937 random(4242);
  const std::size_t piece = dos::kLineBufferSize - 1;
  struct Mix {
    const char* name;
    std::string alphabet;  // drawn from evenly
    std::size_t size;
  } mixes[] = {
      {"LF lines", "aaaaaaaaaaaaaaaaa\t\n", 3 * dos::kBlockSize},
      {"CR LF lines", std::string("aaaaaaaaaaaaaaaa\t\r\n"), 3 * dos::kBlockSize},
      {"lone CRs, CR CR LF", std::string("aaaaaaa\t\r\r\n\n"), 3 * dos::kBlockSize},
      {"Ctrl-Z, NUL, FF", std::string("aaaaaaaaaa\t\n\r\0\x1a\f", 16), 3 * dos::kBlockSize},
      {"long lines", std::string(5000, 'a') + "\n\r", 3 * piece},
  };
  TempDir dir;
  for (const Mix& mix : mixes) {
    for (int round = 0; round < 3; ++round) {
      std::string bytes(mix.size + random() % 1000, 'a');
      for (char& c : bytes) {
        const unsigned r = random() % 1000;
        // Rare Ctrl-Z keeps most of the input readable past the first one.
        c = mix.alphabet[r % mix.alphabet.size()];
        if (c == dos::kCtrlZ && r > 5) c = 'z';
      }
      if (round == 1) bytes += std::string(dos::kBlockSize + 7, 'q');  // no newline at the end
      if (round == 2) bytes.replace(0, piece + 1, std::string(piece, 'x') + "\r");
      dir.write("in", bytes);
      const std::vector<std::string> model = test_support::model_pieces(bytes, dos::kLineBufferSize);
      for (const Way& way : kEveryWay) {
        const ReadWith reading(way);
        const std::string how = std::string(", ") + way.name;
        // The first mismatch ends the test: a broken reader's pieces are many.
        ASSERT_EQ("", first_difference(model, read_views(dir / "in", '\t'))) << mix.name << ", round " << round << how;
        ASSERT_EQ("", first_difference(model, read_views(dir / "in", 'a'))) << mix.name << ", round " << round << how;
        ASSERT_EQ("", first_difference(joined_texts(model), read_texts(dir / "in")))
            << mix.name << ", round " << round << how;
        ASSERT_EQ("", first_difference(joined_texts(model), read_texts(dir / "in", dos::CrLf::kTakenOut)))
            << mix.name << ", round " << round << how << ", CRs taken out";
      }
    }
  }
}

// A read that ends right after a CR tells nothing of the byte after it,
// though the buffer may still hold an LF there from an earlier file (the
// streams' buffers serve one file after another): the next read does. The
// line after the first is long enough for the view reader's widest step.
TEST(ReadLineView, ReadEndingRightAfterACr) {
  TempDir dir;
  dir.write("newlines", std::string(dos::kBlockSize, '\n'));
  const std::string bytes = "a\n" + std::string(31, 'x') + "\r\r\nnext\n";
  dir.write("in", bytes);
  const std::vector<std::string> model = test_support::model_pieces(bytes, dos::kLineBufferSize);
  const Way pipe = {"reads that end after a CR", Reads::kEndingAfterCr};
  read_texts(dir / "newlines");  // leaves LFs all through the buffer
  {
    const ReadWith reading(pipe);
    EXPECT_EQ(model, read_views(dir / "in", '\t'));
  }
  read_texts(dir / "newlines");
  const ReadWith reading(pipe);
  EXPECT_EQ(joined_texts(model), read_texts(dir / "in"));
  read_texts(dir / "newlines");
  EXPECT_EQ(joined_texts(model), read_texts(dir / "in", dos::CrLf::kTakenOut));
}

// With the CRs of CR LFs taken out, the text is not cut there: a page of
// CR LF lines comes in stretches of many lines.
TEST(ReadText, TakesOutTheCrsOfCrLfs) {
  TempDir dir;
  std::string bytes;
  while (bytes.size() < 3 * dos::kBlockSize) bytes += "<p>A line of a page.\r\n";
  dir.write("in", bytes);
  std::string lf_lines = bytes;
  for (std::size_t at = lf_lines.find("\r\n"); at != std::string::npos; at = lf_lines.find("\r\n", at)) {
    lf_lines.erase(at, 1);
  }
  std::size_t cuts = 0;
  EXPECT_EQ(lf_lines + "|0", read_texts(dir / "in", dos::CrLf::kEndsStretch, &cuts));
  EXPECT_GT(cuts, bytes.size() / 30) << "each CR LF ends a stretch";
  EXPECT_EQ(lf_lines + "|0", read_texts(dir / "in", dos::CrLf::kTakenOut, &cuts));
  EXPECT_EQ(0u, cuts);
}

// A file that changes while it is read ends where read(2) says: a file cut
// short ends there, with the lines already read intact; what was appended
// is read on.
TEST(ReadLineView, FileChangesUnderTheReader) {
  TempDir dir;
  const std::string lines = test_support::numbered_lines(20000, "line {}\n");
  for (const Way& way : kEveryWay) {
    const ReadWith reading(way);
    const std::string how = way.name;
    dir.write("in", lines);
    dos::Stream* in = open_file(dir / "in");
    dos::Line line;
    ASSERT_EQ(7, dos::read_line(in, &line)) << how;
    ASSERT_EQ(0, ::truncate((dir / "in").c_str(), 0));
    int got;
    while ((got = dos::read_line(in, &line)) > 0) {
      EXPECT_NE(std::string::npos, lines.find(std::string(line.bytes, line.length)))
          << how << ": every line read was in the file, no zeros";
    }
    EXPECT_EQ(0, got) << how;
    dos::close(in);

    dir.write("in", "first\n");
    in = open_file(dir / "in");
    ASSERT_EQ(6, dos::read_line(in, &line)) << how;
    dir.write("in", "first\nsecond\n");  // rewritten in place, longer
    ASSERT_EQ(7, dos::read_line(in, &line)) << how;
    EXPECT_EQ("second", line.text()) << how;
    EXPECT_TRUE(line.newline) << how;
    EXPECT_EQ(0, dos::read_line(in, &line)) << how;
    dos::close(in);
  }
}

// A line that arrives a few bytes a read is looked at once, not again from
// its start after each read: the scan stays linear in the line's length.
TEST(ReadLineView, LineArrivingInPiecesIsScannedOnce) {
  TempDir dir;
  const std::string long_line = std::string(200000, 'x') + "\tend\n";
  const std::string bytes = "first\n" + long_line + "last\n";
  dir.write("in", bytes);
  for (const char mark : {'\t', 'a'}) {
    const ReadWith reading(kTinyReads);
    const std::size_t before = dos::line_bytes_scanned();
    EXPECT_EQ(test_support::model_pieces(bytes, dos::kLineBufferSize), read_views(dir / "in", mark));
    EXPECT_LE(dos::line_bytes_scanned() - before, 2 * bytes.size()) << "mark " << mark;
  }
}

TEST(SkipLinesWithout, PassesOverOnlyLinesWithoutThePair) {
  std::mt19937 random(777);
  const char* const words[] = {"a", "<A", "<H", "<", "\n", "\r", "\x1a", "<\r", "x\n"};
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    std::string bytes = page_bytes(random, words);
    if (round % 2) bytes += std::string(3000, 'y') + "<H2>long\n";
    dir.write("in", bytes);
    const std::vector<std::string> all = read_pieces(dir / "in", dos::kLineBufferSize);
    const std::vector<std::string> kept = read_skipping(dir / "in");
    EXPECT_TRUE(test_support::kept_all_that_matter(all, kept)) << "round " << round;
    EXPECT_LT(kept.size(), all.size()) << "something was passed over";
  }
}

// The search for a line that may matter ends a block with its widest steps,
// then narrower ones, then a byte at a time: a line that needs a stop, at
// every distance from the end of a block, is delivered. Each needs another
// stop: a pair, a pair that a lone CR between its bytes joins, and a Ctrl-Z
// that ends the file before a pair.
TEST(SkipLinesWithout, StopsAtEveryDistanceFromABlockEnd) {
  const std::string lines_that_stop[] = {"<A\n", "<H\n", "<\rA\n", "\x1a\n<A\n"};
  TempDir dir;
  for (const std::string& stop : lines_that_stop) {
    for (std::size_t distance = 0; distance <= 70; ++distance) {
      // Lines of no interest, then the line, its newline `distance` bytes
      // before the end of the first block.
      std::string bytes(dos::kBlockSize - distance - (stop.find('\n') + 1), 'f');
      for (std::size_t at = 59; at < bytes.size(); at += 60) bytes[at] = '\n';
      bytes.back() = '\n';
      bytes += stop + "tail\n";
      dir.write("in", bytes);
      for (const Way& way : kEveryWay) {
        const ReadWith reading(way);
        const std::vector<std::string> kept = read_skipping(dir / "in");
        EXPECT_TRUE(test_support::kept_all_that_matter(read_pieces(dir / "in", dos::kLineBufferSize), kept))
            << visible(stop) << " " << distance << " bytes from the end, " << way.name;
      }
    }
  }
}

// A read error ends each reader with -1, after what was read before it, and
// every read after it gives -1 again: at the start of a file, and where the
// read after a CR that begins a line fails, which read_text() meets in the
// exact reader.
TEST(ReadLine, ReadErrorIsNotTheEnd) {
  // Reading the process's own memory at offset 0 fails with EIO.
  const std::string memory = "/proc/self/mem";
  EXPECT_EQ(std::vector<std::string>{"-1"}, read_pieces(memory, dos::kLineBufferSize));
  EXPECT_EQ(std::vector<std::string>{"-1"}, read_views(memory, '\t'));
  EXPECT_EQ("|-1", read_texts(memory));

  TempDir dir;
  dir.write("in", "one\n\rtwo\n");
  const Way pipe = {"reads that end after a CR", Reads::kEndingAfterCr};
  const std::vector<std::string> before_the_error = {"one\n", "-1"};
  {
    const ReadWith second_fails(pipe, 2);
    EXPECT_EQ(before_the_error, read_pieces(dir / "in", dos::kLineBufferSize));
  }
  {
    const ReadWith second_fails(pipe, 2);
    EXPECT_EQ(before_the_error, read_views(dir / "in", '\t'));
  }
  const ReadWith second_fails(pipe, 2);
  EXPECT_EQ("one\n|-1", read_texts(dir / "in"));
}

TEST(SkipByteOrderMark, OnlyAWholeMarkAtTheStart) {
  const struct {
    std::string bytes;
    std::vector<std::string> pieces;
  } cases[] = {
      {"\xEF\xBB\xBFHome\tx\n", {"Home\tx\n", "0"}},
      {"\xEF\xBB\xBF", {"0"}},
      {"\xEF\xBB\xBF\x1a" "after\n", {"0"}},
      {"\xEF\xBB\xBF\r\n", {"\n", "0"}},
      {"\xEF\xBB", {"\xEF\xBB", "0"}},
      {"\xEF\xBBx\n", {"\xEF\xBBx\n", "0"}},
      {"\xEF\xBB\xBE\n", {"\xEF\xBB\xBE\n", "0"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx\n", {"\xEF\xBB\xBFx\n", "0"}},
      {"a\n\xEF\xBB\xBF" "b\n", {"a\n", "\xEF\xBB\xBF" "b\n", "0"}},
      {"", {"0"}},
  };
  TempDir dir;
  for (const Way& way : kEveryWay) {
    for (const auto& c : cases) {
      // With short reads the first read brings one byte, the next two.
      const ReadWith reading(way);
      dir.write("in", c.bytes);
      dos::Stream* in = dos::open_read((dir / "in").c_str());
      ASSERT_NE(nullptr, in);
      dos::skip_byte_order_mark(in);
      std::vector<std::string> got;
      static char line[dos::kLineBufferSize];
      int n;
      while ((n = dos::copy_line(in, line, sizeof line)) > 0) got.emplace_back(line, n);
      got.push_back(std::to_string(n));
      dos::close(in);
      EXPECT_EQ(c.pieces, got) << visible(c.bytes) << ", " << way.name;
    }
  }
}

}  // namespace
}  // namespace stream_test
