// The quick readers that take many lines in place, against the line reader
// and the byte model.
#include "text_stream/plain_lines.h"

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
#include "text_stream/pair_search_internal.h"
#include "text_stream/text_stream.h"
#include "util/bits_avx2_internal.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace stream_test {
namespace {

using test_support::TempDir;
using test_support::visible;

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
        ASSERT_EQ("", first_difference(model, pieces)) << how;
        if (mix.plain && way.reads == Reads::kWholeBlocks) {
          EXPECT_GT(taken, (model.size() - 1) * 9 / 10) << how;
        }
      }
    }
  }
}

// Reads the whole file as read_skipping() does, with the lines that hold
// "<A" or "<H" taken at once, up to 3 at a time; in the form read_pieces()
// gives, but for the newline of a piece taken at once (a CR LF reads as
// one); counts the pieces taken at once.
template <dos::PairBits (*kPairBits)(const char*, const dos::StopBytes&)>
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
            version.find == util::control_bits ? read_pairs_at_once<dos::pair_bits>(dir / "in", &taken)
#if defined(UTIL_HAS_AVX2)
                                               : read_pairs_at_once<dos::pair_bits_avx2>(dir / "in", &taken);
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
        EXPECT_EQ(expected, read_pairs_at_once<dos::pair_bits>(dir / "in", &taken)) << how;
        EXPECT_EQ(2u, taken) << how;
#if defined(UTIL_HAS_AVX2)
        if (util::runs_avx2()) {
          EXPECT_EQ(expected, read_pairs_at_once<dos::pair_bits_avx2>(dir / "in", &taken)) << how;
        }
#endif
      }
    }
  }
}

}  // namespace
}  // namespace stream_test
