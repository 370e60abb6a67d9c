// The default mode's lines taken many at a time against its twin, the way
// every line goes until only the lines with "<A" or "<H" can matter: parn
// run in this process on the same page, each way, writes the same list and
// the same log.
#include <random>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "link_extractor/parn.h"
#include "link_extractor/test_hooks.h"
#include "test_support/test_support.h"

namespace {

using test_support::TempDir;

struct Written {
  int status;
  std::string list;
  std::string log;
  std::string warnings;
};

// Runs parn on page.htm in `dir`, with those lines taken `way`; what it
// says on standard error is caught in a file of its own.
Written run_parn(const TempDir& dir, util::VectorBuild way) {
  char here[4096];
  if (!::getcwd(here, sizeof here) || ::chdir(dir.path().c_str()) != 0) return {-1, "", "", ""};
  const int saved = ::dup(STDERR_FILENO);
  const int caught = ::open("warnings", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ::dup2(caught, STDERR_FILENO);
  parn::take_lines_with(way);
  const char* const args[] = {"parn", "page.htm", "out.txt", "-l", "headings.log"};
  const int status = parn::run(5, args);
  parn::take_lines_with(util::VectorBuild::kWidest);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(caught);
  const Written written = {status, dir.read("out.txt"), dir.read("headings.log"), dir.read("warnings")};
  if (::chdir(here) != 0) return {-1, "", "", ""};
  return written;
}

// A random line of a page: mostly anchors quoted and not, headings and
// text, and now and then the bytes the rules act on (a Ctrl-Z inside a line
// only, which would end the page at its start), a pair split by a lone CR,
// a line past the read block.
std::string random_line(std::mt19937& random) {
  const std::string word(random() % 70, static_cast<char>('a' + random() % 26));
  const char* const pieces[] = {
      "<LI><A HREF=\"", "<A HREF=", "\">", ">", "</A>", "<H2>", "</H2>", "<HR>", "<B>",
      "text ", "<\rA HREF=x>", "x\x1ay", "\r", "\f", "\t", "<A", "<H",
  };
  std::string line;
  const int count = static_cast<int>(random() % 6);
  for (int i = 0; i < count; ++i) {
    const unsigned which = random() % 100;
    if (which < 80) {
      line += pieces[which % 10] + word;
    } else if (which < 82) {
      line += std::string(1, '\0');
    } else if (which < 98) {
      line += pieces[10 + which % 7];
    } else {
      line += "<A HREF=\"" + std::string(70000, 'u') + "\">";
    }
  }
  return line + (random() % 10 ? "\n" : "\r\n");
}

TEST(LinesAtOnce, TheWayEveryLineGoes) {
  std::mt19937 random(53);
  for (int round = 0; round < 6; ++round) {
    TempDir dir;
    // A lower-case anchor first: the lines are taken at once before any link
    // line is written, and the hint depends on whether one is.
    std::string page = round % 3 ? "<A HREF=\"first.htm\">First</A>\n" : "<a href=\"first.htm\">\n";
    // The first round's page, of less than a read block, is all taken at
    // once after its first line.
    while (page.size() < (round == 0 ? 30000 : 400000)) {
      page += round == 0 ? "<LI><A HREF=\"a.htm\">A</A>\n" : random_line(random);
    }
    page += round % 2 ? "<A HREF=last.htm>no newline" : "";
    dir.write("page.htm", page);
    const Written one_at_a_time = run_parn(dir, util::VectorBuild::kPlainTwin);
    ASSERT_EQ(0, one_at_a_time.status);
    ASSERT_GT(one_at_a_time.list.size(), page.size() / 10);
    for (const util::VectorBuild way : {util::VectorBuild::kSse2, util::VectorBuild::kAvx2}) {
      if (!parn::take_lines_with(way)) continue;
      const Written written = run_parn(dir, way);
      const std::string how = std::string(way == util::VectorBuild::kSse2 ? "SSE2" : "AVX2") +
                              ", round " + std::to_string(round);
      EXPECT_EQ(0, written.status) << how;
      EXPECT_TRUE(one_at_a_time.list == written.list) << how;
      EXPECT_TRUE(one_at_a_time.log == written.log) << how;
      EXPECT_EQ(one_at_a_time.warnings, written.warnings) << how;
    }
  }
}

}  // namespace
