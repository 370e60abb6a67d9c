// Every version of each byte search against its plain twin, on the same
// rows: bytes drawn from the few that matter, one of them planted at every
// place of every length up to a few vectors, searched from every start
// within a vector's width, so that each width's blocks end everywhere and
// each tail is met. Each stretch is copied to a block of its own size, so
// that a read past its end is a fault to the sanitizers.
#include "util/byte_search.h"

#include "util/bits_avx2_internal.h"
#include "util/vector_build.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kLongestRow = 100;
constexpr std::size_t kLastStart = 33;  // past one AVX2 block

// Calls `check(row)` for rows of every length up to kLongestRow: all of
// `plain`'s first byte, one of `planted` at every place in it, and rows drawn
// at random from `plain` and `planted` together.
void for_each_row(const std::string& plain, const std::string& planted,
                  const std::function<void(const std::string&)>& check) {
  std::mt19937 random(2026);
  const std::string mixed = plain + planted;
  for (std::size_t length = 0; length <= kLongestRow; ++length) {
    if (::testing::Test::HasFailure()) return;  // one fault, a few messages
    const std::string background(length, plain[0]);
    check(background);
    for (std::size_t at = 0; at < length; ++at) {
      for (const char c : planted) {
        std::string row = background;
        row[at] = c;
        check(row);
      }
    }
    for (int round = 0; round < 20; ++round) {
      std::string row(length, ' ');
      const std::string& alphabet = round % 2 ? mixed : plain + planted.substr(0, 1);
      for (char& c : row) c = alphabet[random() % alphabet.size()];
      check(row);
    }
  }
}

// Calls `check(begin, from, end)` for the row copied to a block of its own
// size, from every start up to kLastStart.
void for_each_start(const std::string& row,
                    const std::function<void(const char*, const char*, const char*)>& check) {
  const std::unique_ptr<char[]> block(new char[row.size() + 1]);
  // One byte before the row, which no search but find_needle may read.
  char* const begin = block.get() + 1;
  std::copy(row.begin(), row.end(), begin);
  block[0] = '<';
  for (std::size_t start = 0; start <= std::min(row.size(), kLastStart); ++start) {
    if (::testing::Test::HasFailure()) return;
    check(begin, begin + start, begin + row.size());
  }
}

std::string where(const char* version, const std::string& row, const char* begin,
                  const char* from) {
  return std::string(version) + ": row \"" + row + "\" (" + std::to_string(row.size()) +
         " bytes), start " + std::to_string(from - begin);
}

using FindByte = const char* (*)(const char* from, const char* end, char byte);

TEST(FindByte, EveryVersionAgreesWithThePlainOne) {
#if defined(UTIL_HAS_SSE2)
  const struct {
    const char* name;
    FindByte find;
    FindByte plain;
  } versions[] = {
      {.name = "find_byte_sse2", .find = util::find_byte_sse2, .plain = util::find_byte_scalar},
      {.name = "find_last_byte_sse2",
       .find = util::find_last_byte_sse2,
       .plain = util::find_last_byte_scalar},
  };
  for (const auto& version : versions) {
    for_each_row("x", "<", [&](const std::string& row) {
      for_each_start(row, [&](const char* begin, const char* from, const char* end) {
        ASSERT_EQ(version.plain(from, end, '<') - from, version.find(from, end, '<') - from)
            << where(version.name, row, begin, from);
      });
    });
  }
#endif
}

TEST(FindByte, PlainTwinsSayWhatTheyFind) {
  const std::string row = "a<b<c";
  const char* const from = row.data();
  const char* const end = from + row.size();
  EXPECT_EQ(1, util::find_byte_scalar(from, end, '<') - from);
  EXPECT_EQ(3, util::find_last_byte_scalar(from, end, '<') - from);
  EXPECT_EQ(end, util::find_byte_scalar(from, end, '>'));
  EXPECT_EQ(end, util::find_last_byte_scalar(from, end, '>'));
  EXPECT_EQ(2, util::find_any_scalar(from, end, 'c', 'b', '>') - from);
  EXPECT_EQ(end, util::find_any_scalar(from, end, 'x', 'y', 'z'));
  const std::string value = "u\x7f\x80/\x01 >";
  EXPECT_EQ(4, util::find_space_or_scalar(value.data(), value.data() + value.size(), '>') - value.data());
  EXPECT_EQ(1, util::find_space_or_scalar(value.data(), value.data() + value.size(), '\x7f') - value.data());
}

TEST(FindAny, EveryVersionAgreesWithThePlainOne) {
#if defined(UTIL_HAS_SSE2)
  for_each_row("xxy", ">\"'", [&](const std::string& row) {
    for_each_start(row, [&](const char* begin, const char* from, const char* end) {
      ASSERT_EQ(util::find_any_scalar(from, end, '>', '"', '\'') - from,
                util::find_any_sse2(from, end, '>', '"', '\'') - from)
          << where("find_any_sse2", row, begin, from);
    });
  });
#endif
}

TEST(FindSpaceOr, EveryVersionAgreesWithThePlainOne) {
#if defined(UTIL_HAS_SSE2)
  for_each_row("x~\x21\x80", std::string(" >\t\n\x1f\0", 6), [&](const std::string& row) {
    for_each_start(row, [&](const char* begin, const char* from, const char* end) {
      ASSERT_EQ(util::find_space_or_scalar(from, end, '>') - from, util::find_space_or_sse2(from, end, '>') - from)
          << where("find_space_or_sse2", row, begin, from);
    });
  });
#endif
}

// The needles the scanner looks for: the first two bytes found by a vector
// search, the rest compared, so rows hold their pieces too.
template <std::size_t N>
void needle_versions_agree(const char (&needle)[N]) {
  for_each_row("x<AH", "<A HREF=</A>", [&](const std::string& row) {
    for_each_start(row, [&](const char* begin, const char* from, const char* end) {
      const auto plain = util::find_needle_scalar(from, end, needle) - from;
      ASSERT_EQ(plain, util::find_needle(begin - 1, from, end, needle) - from)
          << where("find_needle", row, begin, from) << ", needle " << needle;
      ASSERT_EQ(plain, util::find_needle(from, from, end, needle) - from)
          << where("find_needle from its start", row, begin, from) << ", needle " << needle;
    });
  });
  // Each needle planted whole at every place.
  for (std::size_t length = N - 1; length <= kLongestRow; ++length) {
    for (std::size_t at = 0; at + N - 1 <= length; ++at) {
      std::string row(length, needle[0]);
      row.replace(at, N - 1, needle);
      for_each_start(row, [&](const char* begin, const char* from, const char* end) {
        ASSERT_EQ(util::find_needle_scalar(from, end, needle) - from,
                  util::find_needle(begin - 1, from, end, needle) - from)
            << where("find_needle", row, begin, from) << ", needle " << needle;
      });
    }
  }
}

TEST(FindNeedle, EveryVersionAgreesWithThePlainOne) {
  needle_versions_agree("<A HREF=");
  needle_versions_agree("</A>");
  needle_versions_agree("<H");
}

TEST(FindNeedle, PlainTwinSaysWhatItFinds) {
  const std::string row = "<A HRE <A HREF=x";
  const char* const from = row.data();
  EXPECT_EQ(7, util::find_needle_scalar(from, from + row.size(), "<A HREF=") - from);
  EXPECT_EQ(from + 14, util::find_needle_scalar(from, from + 14, "<A HREF="));
}

// holds() for one set: every version against holds_scalar().
template <typename Set>
void holds_versions_agree(const char* set_name) {
  using Holds = bool (*)(std::string_view);
  const struct {
    const char* name;
    Holds holds;
  } versions[] = {
      {.name = "holds_word", .holds = util::holds_word<Set>},
#if defined(UTIL_HAS_SSE2)
      {.name = "holds_sse2", .holds = util::holds_sse2<Set>},
#endif
  };
  // The bytes at the edges of each set, and those a set names.
  const std::string edges = {'\0', '\t', '\n', '\x1a', '\x1f', '\x7f', '\x80', '\xc3', '\xff',
                             '<', '>', '&', '"', '\''};
  for (const auto& version : versions) {
    for_each_row("x =~", edges, [&](const std::string& row) {
      for_each_start(row, [&](const char* begin, const char* from, const char* end) {
        const std::string_view field(from, static_cast<std::size_t>(end - from));
        ASSERT_EQ(util::holds_scalar<Set>(field), version.holds(field))
            << where(version.name, row, begin, from) << ", set " << set_name;
      });
    });
  }
}

TEST(Holds, EveryVersionAgreesWithThePlainOne) {
  holds_versions_agree<util::ControlAnd<>>("control");
  holds_versions_agree<util::ControlAnd<'<', '>'>>("control, < and >");
  holds_versions_agree<util::ControlOrHighAnd<'&'>>("control, high and &");
  holds_versions_agree<util::ControlOrHighAnd<'"', '<', '>'>>("control, high, \", < and >");
}

TEST(Holds, PlainTwinSaysWhatItFinds) {
  const struct {
    std::string field;
    bool control;
    bool control_or_high_and_ampersand;
  } cases[] = {
      {.field = "plain text ~", .control = false, .control_or_high_and_ampersand = false},
      {.field = "a\tb", .control = true, .control_or_high_and_ampersand = true},
      {.field = "caf\xc3\xa9", .control = false, .control_or_high_and_ampersand = true},
      {.field = "a&amp;b", .control = false, .control_or_high_and_ampersand = true},
      {.field = "\x7f", .control = false, .control_or_high_and_ampersand = false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.control, util::holds_scalar<util::ControlAnd<>>(c.field)) << c.field;
    EXPECT_EQ(c.control_or_high_and_ampersand, util::holds_scalar<util::ControlOrHighAnd<'&'>>(c.field))
        << c.field;
  }
}

// `length` bytes drawn at random from `alphabet`.
std::string random_bytes(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::string bytes(length, ' ');
  for (char& c : bytes) c = alphabet[random() % alphabet.size()];
  return bytes;
}

// The control bytes of 64 bytes, every version against the plain one, on
// bytes drawn from every value and from those at the edges of the range.
TEST(ControlBits, EveryVersionAgreesWithThePlainOne) {
  std::string every_byte(256, '\0');
  for (int i = 0; i < 256; ++i) every_byte[i] = static_cast<char>(i);
  const std::string edges("\x00\x1f\x20\x7f\x80\xff\t\n\ra", 10);
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = random_bytes(random, 64, round % 2 ? edges : every_byte);
    const std::uint64_t plain = util::control_bits_scalar(bytes.data());
    EXPECT_EQ(plain, util::control_bits(bytes.data())) << "chosen, round " << round;
#if defined(UTIL_HAS_SSE2)
    EXPECT_EQ(plain, util::control_bits_sse2(bytes.data())) << "sse2, round " << round;
#endif
#if defined(UTIL_HAS_AVX2)
    if (util::runs_avx2()) {
      EXPECT_EQ(plain, util::control_bits_avx2(bytes.data())) << "avx2, round " << round;
    }
#endif
  }
}

}  // namespace
