// parn -m reads a page in windows-1252 (declared as ISO-8859-1, say) by a
// table of its own: every byte must give what the C library's converter
// gives, U+FFFD where it has no character. The page is compared with the
// same page in UTF-8, made here through iconv(3): both lists must be the
// same, byte for byte.
#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "test_support/test_support.h"

namespace {

using test_support::TempDir;
using test_support::visible;

// The byte in UTF-8 as the C library converts it from windows-1252.
std::string utf8_of(unsigned char byte) {
  iconv_t convert = iconv_open("UTF-8", "WINDOWS-1252");
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), convert);
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* from = in;
  char* to = out;
  std::size_t left = 1;
  std::size_t room = sizeof out;
  const bool done = iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  return done ? std::string(out, static_cast<std::size_t>(to - out)) : "\xEF\xBF\xBD";
}

TEST(Windows1252, EveryByteAsTheCLibraryConvertsIt) {
  std::string page = "<html><head><meta charset=\"iso-8859-1\"></head><body>\n";
  std::string same = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string in(1, static_cast<char>(byte));
    const std::string out = utf8_of(static_cast<unsigned char>(byte));
    const std::string line = "<a href=\"http://x.test/{}/p\">link {} text</a><h2>head {}</h2>\n";
    std::string a = line;
    std::string b = line;
    for (std::size_t at; (at = a.find("{}")) != std::string::npos;) a.replace(at, 2, in);
    for (std::size_t at; (at = b.find("{}")) != std::string::npos;) b.replace(at, 2, out);
    page += a;
    same += b;
  }
  TempDir dir;
  dir.write("page.htm", page + "</body></html>\n");
  dir.write("same.htm", same + "</body></html>\n");
  const test_support::RunResult first = test_support::run(PARN_PATH, {"page.htm", "a.txt", "-m"}, dir.path());
  const test_support::RunResult second = test_support::run(PARN_PATH, {"same.htm", "b.txt", "-m"}, dir.path());
  EXPECT_EQ(0, first.status) << first.output;
  EXPECT_EQ(0, second.status) << second.output;
  EXPECT_EQ(visible(dir.read("b.txt")), visible(dir.read("a.txt")));
  EXPECT_NE(std::string::npos, dir.read("a.txt").find("link \xE2\x82\xAC text")) << "0x80 is the euro sign";
}

}  // namespace
