#include "text_stream/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "test_support/test_support.h"
#include "test_support/text_model.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/plain_lines.h"
#include "text_stream/same_file.h"
#include "text_stream/testing.h"
#include "util/byte_search.h"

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
enum class Reads { kWholeBlocks, kShort, kEndingAfterCr, kTiny };
struct Way {
  const char* name;
  Reads reads;
};
constexpr Way kEveryWay[] = {
    {"whole blocks", Reads::kWholeBlocks},
    {"short reads", Reads::kShort},
    {"reads that end after a CR", Reads::kEndingAfterCr},
};
// Reads of 1 to 7 bytes each, as a slow pipe brings them, for a test of its own.
constexpr Way kTinyReads = {"tiny reads", Reads::kTiny};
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
  if (reads == Reads::kTiny) return ::syscall(SYS_read, fd, into, std::min<std::size_t>(count, 1 + read_count % 7));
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

// The sizes of the writes to files, while a test asks for them.
bool recording_writes = false;
std::vector<std::size_t> write_sizes;

// The fallocate() call that fails with ENOSPC, counted from the start of a
// test that sets it; 0 for none.
unsigned fallocate_count = 0;
unsigned failing_fallocate = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, std::size_t count) {
  const ssize_t put = ::syscall(SYS_write, fd, bytes, count);
  if (recording_writes && fd > STDERR_FILENO && put > 0) write_sizes.push_back(static_cast<std::size_t>(put));
  return put;
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (++fallocate_count == failing_fallocate) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, length));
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

// What read_text() gives for the whole file, in the same form;
// `cut_at_cr_lf` counts the stretches that end right before a CR LF.
std::string read_texts(const std::string& path, dos::CrLf cr_lf = dos::CrLf::kEndsStretch,
                       std::size_t* cut_at_cr_lf = nullptr) {
  dos::Stream* in = open_file(path);
  if (!in) return "open failed";
  std::string joined;
  std::string_view text;
  int n;
  std::size_t cuts = 0;
  while ((n = dos::read_text(in, &text, cr_lf)) > 0) {
    EXPECT_EQ(static_cast<std::size_t>(n), text.size());
    joined += text;
    if (text.back() != '\n') ++cuts;
  }
  EXPECT_EQ(n, dos::read_text(in, &text, cr_lf)) << "the end is sticky";
  dos::close(in);
  if (cut_at_cr_lf) *cut_at_cr_lf = cuts;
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
        EXPECT_EQ(joined_texts(model), read_texts(dir / "in", dos::CrLf::kTakenOut))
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

// The versions of control_bits() that take_plain_lines() can be built with.
struct ControlBits {
  const char* name;
  std::uint64_t (*find)(const char*);
  bool runs;
};
std::vector<ControlBits> control_bits_versions() {
  std::vector<ControlBits> versions = {{"sse2", util::control_bits, true}};
#if defined(UTIL_HAS_AVX2)
  versions.push_back({"avx2", util::control_bits_avx2, util::runs_avx2()});
#endif
  return versions;
}

// Reads the whole file in runs of plain lines, up to 5 at a time, and the
// view reader for each line that is not, in the form read_views() gives;
// counts the lines the runs took.
template <std::uint64_t (*kControlBits)(const char*)>
std::vector<std::string> read_plain_runs(const std::string& path, std::size_t* taken) {
  std::vector<std::string> pieces;
  dos::Stream* in = open_file(path);
  if (!in) return {"open failed"};
  *taken = 0;
  for (;;) {
    const int run = dos::take_plain_lines<kControlBits>(
        in, '\t', 5, [&](char* bytes, std::size_t length, std::size_t mark) {
          const std::string line(bytes, length);
          EXPECT_EQ(std::min(line.find('\t'), length), mark) << visible(line);
          EXPECT_EQ(std::string::npos, line.find('\0'));
          pieces.push_back(line + "\n");
        });
    *taken += static_cast<std::size_t>(run);
    if (run > 0) continue;
    dos::Line line;
    const int n = dos::read_line(in, &line, '\t');
    if (n <= 0) {
      pieces.push_back(std::to_string(n));
      break;
    }
    pieces.push_back(std::string(line.bytes, line.length) + (line.newline ? "\n" : ""));
  }
  dos::close(in);
  return pieces;
}

// With kOneMark, a line that holds a second mark is left to the view
// reader, and the run goes on after it.
TEST(PlainLines, OneMarkLeavesALineWithASecond) {
  TempDir dir;
  dir.write("in", "a\tb\nx\ty\nc\td\te\nf\tg\nh\n");
  dos::Stream* in = open_file(dir / "in");
  ASSERT_NE(nullptr, in);
  std::vector<std::string> taken;
  const auto take = [&](char* bytes, std::size_t length, std::size_t) { taken.emplace_back(bytes, length); };
  dos::Line line;
  ASSERT_EQ(4, dos::read_line(in, &line, '\t'));  // the first read fills the buffer
  EXPECT_EQ(1, (dos::take_plain_lines<util::control_bits, true>(in, '\t', 10, take)));
  ASSERT_EQ(6, dos::read_line(in, &line, '\t'));
  EXPECT_EQ("c\td\te", std::string(line.bytes, line.length));
  EXPECT_EQ(2, (dos::take_plain_lines<util::control_bits, true>(in, '\t', 10, take)));
  EXPECT_EQ((std::vector<std::string>{"x\ty", "f\tg", "h"}), taken);
  dos::close(in);
}

// The runs of plain lines are the quick twin of the view reader: on any mix
// of bytes, read either way, the lines are what the byte model gives, and
// where the lines are plain the runs take nearly all of them.
TEST(PlainLines, AgreeWithTheByteModel) {
  std::mt19937 random(2027);
  struct Mix {
    const char* name;
    std::string alphabet;  // drawn from evenly
    bool plain;            // every line plain
  } mixes[] = {
      {"LF lines", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\t\n", true},
      {"CR LF lines", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\t\r\n", true},
      {"long lines", std::string(300, 'a') + "\t\n", true},
      {"lone CRs, CR CR LF", "aaaaaaa\t\r\r\n\n", false},
      {"Ctrl-Z, NUL, FF", std::string("aaaaaaaaaa\t\n\r\0\x1a\f", 16), false},
  };
  TempDir dir;
  for (const Mix& mix : mixes) {
    std::string bytes(3 * dos::kBlockSize + random() % 1000, 'a');
    for (char& c : bytes) {
      c = mix.alphabet[random() % mix.alphabet.size()];
      // A CR LF mix has CRs only before LFs.
      if (c == '\r' && mix.plain) c = 'r';
    }
    if (mix.plain && mix.alphabet.find('\r') != std::string::npos) {
      for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 2)) {
        bytes.insert(at, 1, '\r');
      }
    }
    dir.write("in", bytes);
    const std::vector<std::string> model = test_support::model_pieces(bytes, dos::kLineBufferSize);
    for (const ControlBits& version : control_bits_versions()) {
      if (!version.runs) continue;
      for (const Way& way : kEveryWay) {
        const ReadWith reading(way);
        std::size_t taken = 0;
        const std::vector<std::string> pieces = version.find == util::control_bits
                                                    ? read_plain_runs<util::control_bits>(dir / "in", &taken)
#if defined(UTIL_HAS_AVX2)
                                                    : read_plain_runs<util::control_bits_avx2>(dir / "in", &taken);
#else
                                                    : std::vector<std::string>();
#endif
        const std::string how = std::string(mix.name) + ", " + version.name + ", " + way.name;
        EXPECT_EQ(model, pieces) << how;
        if (mix.plain && way.reads == Reads::kWholeBlocks) {
          EXPECT_GT(taken, (model.size() - 1) * 9 / 10) << how;
        }
      }
    }
  }
}

// Lines that a reader takes at once, adding them to `kept`; returns how
// many.
using AtOnce = std::function<int(dos::Stream* in, std::vector<std::string>* kept)>;

// Reads the whole file a line at a time, passing over the lines without
// "<A" or "<H" before each, in the form read_pieces() gives; with
// `at_once`, the lines it can take come first, each time.
std::vector<std::string> read_skipping(const std::string& path, const AtOnce& at_once = {}) {
  std::vector<std::string> kept;
  dos::Stream* in = open_file(path);
  static char line[dos::kLineBufferSize];
  int n;
  do {
    if (at_once && at_once(in, &kept) > 0) {
      n = 1;
      continue;
    }
    dos::skip_lines_without(in, '<', 'A', 'H');
    n = dos::copy_line(in, line, sizeof line);
    kept.push_back(n > 0 ? std::string(line, n) : std::to_string(n));
  } while (n > 0);
  dos::close(in);
  return kept;
}

// Two blocks and more of text and newlines, with the nine `words` strewn in.
std::string page_bytes(std::mt19937& random, const char* const (&words)[9]) {
  std::string bytes;
  while (bytes.size() < 2 * dos::kBlockSize + 5000) {
    const unsigned r = random() % 100;
    bytes += r < 60 ? "text" : r < 75 ? "\n" : words[r % 9];
  }
  return bytes;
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

// Reads the whole file as read_skipping() does, with the lines that hold
// "<A" or "<H" taken at once, up to 3 at a time; in the form read_pieces()
// gives, but for the newline of a piece taken at once (a CR LF reads as
// one); counts the pieces taken at once.
template <util::PairBits (*kPairBits)(const char*, const util::StopBytes&)>
std::vector<std::string> read_pairs_at_once(const std::string& path, std::size_t* taken) {
  *taken = 0;
  return read_skipping(path, [&](dos::Stream* in, std::vector<std::string>* kept) {
    const int run = dos::take_lines_with_pair<kPairBits>(
        in, '<', 'A', 'H', 3, [&](const char* bytes, std::size_t length, std::size_t pair) {
          const std::string line(bytes, length);
          std::size_t first = 0;
          while (first + 1 < length && !(line[first] == '<' && (line[first + 1] == 'A' || line[first + 1] == 'H'))) ++first;
          EXPECT_EQ(pair, first) << line;
          kept->push_back(line + "\n");
        });
    *taken += static_cast<std::size_t>(run);
    return run;
  });
}

// The lines with a pair taken at once are the quick twin of the skip and
// the exact reader: every piece that holds a pair comes out as read, with
// no other piece between but ones without a pair; the pieces without "\n"
// (at a Ctrl-Z, or the last) come the careful way, so they are told apart.
TEST(TakeLinesWithPair, KeepAllThatMatter) {
  std::mt19937 random(778);
  const char* const words[] = {"a", "<A", "<H", "<", "\r", "x\x1ay", "<\r", "\r\n", "\t"};
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    std::string bytes = page_bytes(random, words);
    for (std::size_t at = round; at < bytes.size(); at += 997) bytes[at] = '\0';
    // In some rounds most newlines go, for lines of up to some hundred
    // bytes, with their pairs anywhere in them.
    if (round % 3 == 2) {
      int kept = 0;
      for (char& byte : bytes) {
        if (byte == '\n' && ++kept % (4 + round % 12) != 0) byte = 'n';
      }
    }
    if (round % 2) bytes += std::string(3000, 'y') + "<H2>long\r\n";
    if (round % 4 == 1) bytes += "<A no newline";
    dir.write("in", bytes);
    const std::vector<std::string> all = read_pieces(dir / "in", dos::kLineBufferSize);
    for (const ControlBits& version : control_bits_versions()) {
      if (!version.runs) continue;
      for (const Way& way : kEveryWay) {
        const ReadWith reading(way);
        std::size_t taken = 0;
        const std::vector<std::string> kept =
            version.find == util::control_bits ? read_pairs_at_once<util::pair_bits>(dir / "in", &taken)
#if defined(UTIL_HAS_AVX2)
                                               : read_pairs_at_once<util::pair_bits_avx2>(dir / "in", &taken);
#else
                                               : std::vector<std::string>();
#endif
        const std::string how = std::string(version.name) + ", " + way.name + ", round " + std::to_string(round);
        EXPECT_TRUE(test_support::kept_all_that_matter(all, kept)) << how;
        if (way.reads == Reads::kWholeBlocks) {
          EXPECT_GT(taken, round % 3 == 2 ? 20u : 100u) << how;
        }
      }
    }
  }
}

// A pair's line is found wherever the pair stands in it, however far its
// start and its end lie from the pair, after any number of lines passed
// over: across the chunks of 64 bytes and the stretches of them that the
// lines are taken from.
TEST(TakeLinesWithPair, FindsThePairsLineWhereverItStands) {
  TempDir dir;
  for (const int passed : {0, 1, 2, 5, 30, 45}) {
    for (std::size_t before = 0; before <= 300; before += 13) {
      for (const std::size_t after : {0, 50, 130, 300}) {
        // The first line is read before any is taken at once.
        std::string bytes = "<H1>first\n";
        for (int i = 0; i < passed; ++i) bytes += std::string(30 + i % 40, 'p') + "\n";
        const std::string line = std::string(before, 'b') + "<A" + std::string(after, 'a');
        bytes += line + "\n<H2>next\n" + std::string(100, 'q') + "\n";
        dir.write("in", bytes);
        const std::vector<std::string> expected = {"<H1>first\n", line + "\n", "<H2>next\n", "0"};
        std::size_t taken = 0;
        const std::string how = std::to_string(passed) + " lines, the pair after " +
                                std::to_string(before) + " bytes, " + std::to_string(after) + " before the newline";
        EXPECT_EQ(expected, read_pairs_at_once<util::pair_bits>(dir / "in", &taken)) << how;
        EXPECT_EQ(2u, taken) << how;
#if defined(UTIL_HAS_AVX2)
        if (util::runs_avx2()) {
          EXPECT_EQ(expected, read_pairs_at_once<util::pair_bits_avx2>(dir / "in", &taken)) << how;
        }
#endif
      }
    }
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
