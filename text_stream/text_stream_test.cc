#include "text_stream/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "test_support/test_support.h"
#include "test_support/text_model.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/same_file.h"
#include "text_stream/testing.h"

namespace {

using test_support::TempDir;
using test_support::visible;

// The ways a file's bytes can arrive: in whole blocks, as read(2) brings a
// file's; a few bytes a read, as a pipe may bring them, so that a read ends
// inside a byte order mark and a line is gathered over many reads; or in
// reads that each end right after a CR, as a pipe does when its writer wrote
// the CR last, with the buffer's bytes after it left from earlier reads. The
// reading tests try each; a ReadWith sets one for its scope, from the start
// of its pattern, and may make one read fail.
enum class Reads { kWholeBlocks, kShort, kEndingAfterCr };
struct Way {
  const char* name;
  Reads reads;
};
constexpr Way kEveryWay[] = {
    {"whole blocks", Reads::kWholeBlocks},
    {"short reads", Reads::kShort},
    {"reads that end after a CR", Reads::kEndingAfterCr},
};
Reads reads = Reads::kWholeBlocks;
unsigned read_count = 0;    // reads of files since the ReadWith began
unsigned failing_read = 0;  // the number of the read that fails with EIO, 0 for none

class ReadWith {
 public:
  explicit ReadWith(const Way& way, unsigned failing = 0) {
    reads = way.reads;
    read_count = 0;
    failing_read = failing;
  }
  ~ReadWith() { reads = Reads::kWholeBlocks; }
  ReadWith(const ReadWith&) = delete;
  ReadWith& operator=(const ReadWith&) = delete;
};

dos::Stream* open_file(const std::string& path) { return dos::open_read(path.c_str()); }

}  // namespace

// The stream layer's reads come here, linked into the test in place of the
// C library's: with short reads on, seven reads of a file in eight bring 1
// to 7 bytes, and the eighth what was asked for, so that long lines still
// arrive in a few steps; with reads ending after a CR, a read brings what it
// is asked for up to the first CR and no further, the rest left in the file.
extern "C" ssize_t read(int fd, void* into, std::size_t count) {
  if (fd <= STDERR_FILENO) return ::syscall(SYS_read, fd, into, count);
  if (++read_count == failing_read) {
    errno = EIO;
    return -1;
  }
  if (reads == Reads::kWholeBlocks) return ::syscall(SYS_read, fd, into, count);
  if (reads == Reads::kShort) {
    const std::size_t most = read_count % 8;
    if (most > 0 && count > most) count = most;
    return ::syscall(SYS_read, fd, into, count);
  }
  // Read aside, so that the bytes after the CR stay as they were.
  static char aside[dos::kBlockSize];
  const ssize_t got = ::syscall(SYS_read, fd, aside, std::min(count, sizeof aside));
  if (got <= 0) return got;
  const void* cr = std::memchr(aside, dos::kCarriageReturn, got);
  const ssize_t kept = cr ? static_cast<const char*>(cr) + 1 - aside : got;
  if (::lseek(fd, kept - got, SEEK_CUR) < 0) return -1;
  std::memcpy(into, aside, kept);
  return kept;
}

namespace {

// Reads the whole file in pieces through a buffer of `size` bytes. The last
// element is the final result (0 or -1) as text, so that a table row states
// how the reading ended too.
std::vector<std::string> read_pieces(const std::string& path, int size) {
  std::vector<std::string> pieces;
  dos::Stream* in = open_file(path);
  if (!in) return {"open failed"};
  std::vector<char> line(size);
  int n;
  while ((n = dos::copy_line(in, line.data(), size)) > 0) {
    EXPECT_LE(n, size - 1);
    EXPECT_EQ('\0', line[n]);
    pieces.emplace_back(line.data(), n);
  }
  pieces.push_back(std::to_string(n));
  EXPECT_EQ(n, dos::copy_line(in, line.data(), size)) << "the end is sticky";
  EXPECT_EQ(0, dos::close(in));
  return pieces;
}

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
        EXPECT_EQ(test_support::model_pieces(bytes, size), read_pieces(dir / "in", size))
            << "size " << size << ", round " << round << ", " << way.name;
      }
    }
  }
}

// Reads the whole file as line views, checking each view's text length and
// mark.
std::vector<std::string> read_views(const std::string& path, char mark) {
  std::vector<std::string> pieces;
  dos::Stream* in = open_file(path);
  if (!in) return {"open failed"};
  dos::Line line;
  int n;
  const auto delivered = [](const dos::Line& line) {
    return std::string(line.bytes, line.length) + (line.newline ? "\n" : "");
  };
  while ((n = dos::read_line(in, &line, mark)) > 0) {
    pieces.push_back(delivered(line));
    EXPECT_EQ(static_cast<std::size_t>(n), pieces.back().size());
    EXPECT_EQ(std::min(pieces.back().find('\0'), line.length), line.text_length);
    EXPECT_EQ(std::min(pieces.back().find(mark), line.text_length), line.mark);
  }
  pieces.push_back(std::to_string(n));
  EXPECT_EQ(n, dos::read_line(in, &line)) << "the end is sticky";
  EXPECT_EQ(0, dos::close(in));
  return pieces;
}

// The texts of the pieces, each cut at its first NUL, one after the other,
// then how the reading ended.
std::string joined_texts(const std::vector<std::string>& pieces) {
  std::string joined;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) joined += pieces[i].substr(0, pieces[i].find('\0'));
  return joined + "|" + pieces.back();
}

// What read_text() gives for the whole file, in the same form.
std::string read_texts(const std::string& path) {
  dos::Stream* in = open_file(path);
  if (!in) return "open failed";
  std::string joined;
  std::string_view text;
  int n;
  while ((n = dos::read_text(in, &text)) > 0) {
    EXPECT_EQ(static_cast<std::size_t>(n), text.size());
    joined += text;
  }
  EXPECT_EQ(n, dos::read_text(in, &text)) << "the end is sticky";
  dos::close(in);
  return joined + "|" + std::to_string(n);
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
        EXPECT_EQ(model, read_views(dir / "in", '\t')) << mix.name << ", round " << round << how;
        EXPECT_EQ(model, read_views(dir / "in", 'a')) << mix.name << ", round " << round << how;
        EXPECT_EQ(joined_texts(model), read_texts(dir / "in")) << mix.name << ", round " << round << how;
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

// Reads the whole file a line at a time, passing over the lines without
// "<A" or "<H" before each, in the form read_pieces() gives.
std::vector<std::string> read_skipping(const std::string& path) {
  std::vector<std::string> kept;
  dos::Stream* in = open_file(path);
  static char line[dos::kLineBufferSize];
  int n;
  do {
    dos::skip_lines_without(in, '<', 'A', 'H');
    n = dos::copy_line(in, line, sizeof line);
    kept.push_back(n > 0 ? std::string(line, n) : std::to_string(n));
  } while (n > 0);
  dos::close(in);
  return kept;
}

TEST(SkipLinesWithout, PassesOverOnlyLinesWithoutThePair) {
  std::mt19937 random(777);
  const char* const words[] = {"a", "<A", "<H", "<", "\n", "\r", "\x1a", "<\r", "x\n"};
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    while (bytes.size() < 2 * dos::kBlockSize + 5000) {
      unsigned r = random() % 100;
      bytes += r < 60 ? "text" : r < 75 ? "\n" : words[r % 9];
    }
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

TEST(Close, ReportsFailedWrites) {
  dos::Stream* out = dos::open_write("/dev/full");
  ASSERT_NE(nullptr, out);
  dos::write_text(out, "lost\n");
  EXPECT_EQ(-1, dos::close(out));
  EXPECT_EQ(0, dos::open_stream_count()) << "released even so";
}

TEST(SameFile, SpellingsAndLinks) {
  TempDir dir;
  dir.write("a", "x");
  dir.write("b", "x");
  ASSERT_EQ(0, symlink("a", (dir / "soft").c_str()));
  ASSERT_EQ(0, link((dir / "a").c_str(), (dir / "hard").c_str()));
  const std::string a = dir / "a";
  EXPECT_TRUE(dos::same_file(a.c_str(), a.c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (dir.path() + "/./a").c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (" " + a).c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (dir / "soft").c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (dir / "hard").c_str()));
  EXPECT_FALSE(dos::same_file(a.c_str(), (dir / "b").c_str()));
  EXPECT_FALSE(dos::same_file(a.c_str(), (dir / "missing").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "missing").c_str(), (dir / "missing").c_str()))
      << "writing the one would create the other";
  EXPECT_TRUE(dos::same_file((dir / "missing").c_str(),
                             (dir.path() + "/./missing").c_str()));
  EXPECT_FALSE(dos::same_file((dir / "missing").c_str(), (dir / "other").c_str()));
}

TEST(SameFile, DanglingLinksDevicesAndEmptyNames) {
  TempDir dir;
  ASSERT_EQ(0, symlink("new", (dir / "dangling").c_str()));
  ASSERT_EQ(0, symlink("dangling", (dir / "chain").c_str()));
  ASSERT_EQ(0, symlink(dir.path().c_str(), (dir / "here").c_str()));
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  const std::string fresh = dir / "new";
  EXPECT_TRUE(dos::same_file((dir / "dangling").c_str(), fresh.c_str()))
      << "writing through the link creates the entry it points to";
  EXPECT_TRUE(dos::same_file((dir / "chain").c_str(), fresh.c_str()));
  EXPECT_TRUE(dos::same_file((dir / "here/new").c_str(), fresh.c_str()));
  EXPECT_FALSE(dos::same_file((dir / "dangling").c_str(), (dir / "other").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "fifo").c_str(), (dir / "here/fifo").c_str()));
  EXPECT_TRUE(dos::same_file(dir.path().c_str(), (dir / "here").c_str()));
  EXPECT_FALSE(dos::same_file("/dev/null", "/dev/null")) << "a character device loses nothing";
  EXPECT_FALSE(dos::same_file("", ""));
  EXPECT_FALSE(dos::same_file("  ", ""));
  EXPECT_FALSE(dos::same_file((dir / "no/dir/x").c_str(), (dir / "no/dir/x").c_str()))
      << "nothing can be created where there is no directory";
}

// What cannot be told counts as the same file, so that nothing is lost on
// a guess.
TEST(SameFile, WhatCannotBeToldIsTheSame) {
  TempDir dir;
  ASSERT_EQ(0, symlink("loop_b", (dir / "loop_a").c_str()));
  ASSERT_EQ(0, symlink("loop_a", (dir / "loop_b").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "loop_a").c_str(), (dir / "other").c_str()));
  const std::string deep = test_support::repeated("./", 2040);
  ASSERT_EQ(0, symlink((deep + "target").c_str(), (dir / "long").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "long").c_str(), (dir / "other").c_str()))
      << "a link whose target is too long to follow";
  EXPECT_TRUE(dos::same_file((dir.path() + "/" + deep + deep + "x").c_str(), (dir / "y").c_str()))
      << "a name too long to look up";
}

// Only the three bytes of a whole mark are passed over, however the reads
// bring them (in two reads, with short ones), and a start that is not the
// whole mark keeps every byte.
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
