// The list writer's runs of plain lines against its twin, the way every
// other line goes: write_list() run in this process on the same lists, each
// way, writes the same document and the same messages.
#include "bookmark_maker/list_writer.h"

#include <random>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "bookmark_maker/test_hooks.h"
#include "test_support/test_support.h"
#include "text_stream/console.h"
#include "text_stream/text_stream.h"

namespace {

using test_support::TempDir;

struct Written {
  std::string document;
  std::string messages;
};

// Runs write_list() on list0.txt in `dir`, as sorv does, with plain lines
// taken `way`; the messages, which go to standard output, are caught in a
// file of their own.
Written write_lists(const TempDir& dir, bool netscape, util::VectorBuild way) {
  char here[4096];
  if (!::getcwd(here, sizeof here) || ::chdir(dir.path().c_str()) != 0) return {"no directory", ""};
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int caught = ::open("messages", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ::dup2(caught, STDOUT_FILENO);
  sorv::write_plain_lines_with(way);
  sorv::begin_document("book.htm", netscape ? sorv::kNetscapeDocument : sorv::kPlainDocument, nullptr);
  dos::Stream* list = sorv::open_list("list0.txt");
  dos::Stream* out = dos::open_write("book.htm");
  if (list && out) sorv::write_list(list, "list0.txt", out, nullptr);
  if (out) dos::close(out);
  dos::flush(dos::messages());
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(caught);
  sorv::write_plain_lines_with(util::VectorBuild::kWidest);
  const Written written = {dir.read("book.htm"), dir.read("messages")};
  if (::chdir(here) != 0) return {"no way back", ""};
  return written;
}

// A random list line: mostly links of every length, comments and raw HTML
// lines, and now and then a line of each other kind, a CR LF, a lone CR, a
// NUL, a control byte, a line past the read block.
std::string random_line(std::mt19937& random) {
  const std::string word(random() % 90, static_cast<char>('a' + random() % 26));
  std::string line;
  const unsigned kind = random() % 100;
  if (kind < 60) {
    line = word + "\thttp://example.org/" + word + std::string(random() % 3 ? 0 : 70, 'p');
  } else if (kind < 70) {
    line = word + "\t#comment";
  } else if (kind < 80) {
    line = "<HR>" + word + "\t#html";
  } else if (kind < 83) {
    const char* const near_misses[] = {"#bogus", "#comments", "#htm", "#html ", "#Comment", "#"};
    line = word + "\t" + near_misses[random() % 6];
  } else if (kind < 86) {
    line = word;  // no TAB
  } else if (kind < 88) {
    line = "\t";
  } else if (kind < 90) {
    line = word + "\t#include=";
  } else if (kind < 92) {
    line = word + "\ta\rb.htm";  // a lone CR, dropped
  } else if (kind < 94) {
    line = word + std::string(1, '\0') + "\tnul.htm";
  } else if (kind < 96) {
    line = word + "\tform\ffeed.htm";
  } else if (kind < 97) {
    line = word + "\t" + std::string(70000 + random() % 1000, 'l');
  } else {
    line = word + "\ttab\tafter.htm";
  }
  return line + (random() % 4 ? "\n" : "\r\n");
}

TEST(ListWriter, PlainLinesTheWayEveryOtherLineGoes) {
  std::mt19937 random(31);
  for (int round = 0; round < 6; ++round) {
    TempDir dir;
    std::string lists[2];
    for (std::string& list : lists) {
      while (list.size() < 300000) list += random_line(random);
    }
    lists[0] += "Sub\t#include=list1.txt\n" + random_line(random) + "last\tno-newline.htm";
    dir.write("list0.txt", lists[0]);
    dir.write("list1.txt", lists[1]);
    const bool netscape = round % 2;
    const Written one_at_a_time = write_lists(dir, netscape, util::VectorBuild::kPlainTwin);
    ASSERT_NE(std::string::npos, one_at_a_time.messages.find("(2) list1.txt: done!"));
    for (const util::VectorBuild way : {util::VectorBuild::kSse2, util::VectorBuild::kAvx2}) {
      if (!sorv::write_plain_lines_with(way)) continue;
      const Written written = write_lists(dir, netscape, way);
      const std::string how = std::string(way == util::VectorBuild::kSse2 ? "SSE2" : "AVX2") +
                              ", round " + std::to_string(round);
      EXPECT_TRUE(one_at_a_time.document == written.document) << how;
      EXPECT_EQ(one_at_a_time.messages, written.messages) << how;
    }
  }
}

}  // namespace
