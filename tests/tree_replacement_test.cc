// A list tree is replaced as one step: `parn -m -t` replacing a tree of
// 24,000 folder files is ended by a signal just before each kind of call it
// makes on its files (an open, a write, a rename, a sync, a removal), at
// moments spread over all of them, by the preloaded fault shim. After every SIGKILL, sorv reads the old tree's document or the
// new tree's, whole; the next run leaves the directory holding exactly the
// tree its top list reaches, no file of the run killed. A SIGTERM once the
// new tree is in place ends the run with status 0; one before leaves the old
// tree and nothing of the new.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/test_support.h"

namespace {

using test_support::RunResult;
using test_support::TempDir;

constexpr char kTop[] = "links.txt";
constexpr char kDocument[] = "book.htm";

// A bookmark file of `folders` folders, one in three inside the one before,
// each holding a link whose text begins with `word`.
std::string bookmark_file(int folders, const std::string& word) {
  std::string page =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  for (int i = 0; i < folders; ++i) {
    const std::string n = std::to_string(i);
    const bool nested = i % 3 == 1;
    const bool last_inside = i % 3 == 0 && i + 1 < folders;  // the next is nested in it
    page += "<DT><H3>" + word + " folder " + n + "</H3>\n<DL><p>\n<DT><A HREF=\"http://example.test/" +
            word + "/" + n + "\">" + word + " " + n + "</A>\n";
    if (!last_inside) page += "</DL><p>\n";
    if (nested) page += "</DL><p>\n";
  }
  return page + "</DL><p>\n";
}

constexpr int kOldFolders = 24000;
constexpr int kNewFolders = 23000;

RunResult parn(const TempDir& dir, const std::string& page, const std::vector<std::string>& env = {}) {
  return test_support::run(PARN_PATH, {page, kTop, "-m", "-t"}, dir.path(), env);
}

// The document sorv makes of the tree as it stands.
std::string document(const TempDir& dir) {
  const RunResult made = test_support::run(SORV_PATH, {kTop, kDocument}, dir.path());
  EXPECT_EQ(0, made.status) << made.errors;
  return dir.read(kDocument);
}

// The files the top list reaches through its include lines.
std::set<std::string> reached(const std::map<std::string, std::string>& files) {
  std::set<std::string> found = {kTop};
  std::vector<std::string> to_read = {kTop};
  while (!to_read.empty()) {
    const auto file = files.find(to_read.back());
    to_read.pop_back();
    if (file == files.end()) continue;
    std::istringstream lines(file->second);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t at = line.find("\t#include=");
      if (at == std::string::npos) continue;
      const std::string name = line.substr(at + 10);
      if (found.insert(name).second) to_read.push_back(name);
    }
  }
  return found;
}

// Checks that the directory holds the pages, the document and the tree its
// top list reaches, `folders` folder files, and nothing else.
void expect_only_the_tree(const TempDir& dir, int folders, const std::string& where) {
  const auto files = dir.files();
  const std::set<std::string> tree = reached(files);
  EXPECT_EQ(static_cast<std::size_t>(folders) + 1, tree.size()) << where;
  std::vector<std::string> others;
  for (const auto& [name, bytes] : files) {
    if (!tree.count(name) && name != "old.htm" && name != "new.htm" && name != kDocument) {
      others.push_back(name);
    }
  }
  for (const std::string& name : tree) {
    if (!files.count(name)) others.push_back("(missing) " + name);
  }
  EXPECT_TRUE(others.empty()) << where << ": " << others.size() << " files not of the tree, the first "
                              << others.front();
}

// The calls a run is ended before.
const std::string kCalls[] = {"open", "write", "rename", "fsync", "syncfs", "unlink"};

// How many calls of each kind replacing the old tree by the new one makes.
std::map<std::string, long> calls_of_a_replacement(const TempDir& dir) {
  const RunResult counted =
      parn(dir, "new.htm",
           {"LD_PRELOAD=" FAULT_SHIM_PATH, "ASAN_OPTIONS=verify_asan_link_order=0", "FAULT_CALL=none",
            "FAULT_REPORT=" + dir.path() + ".calls"});
  EXPECT_EQ(0, counted.status) << counted.output << counted.errors;
  std::map<std::string, long> calls;
  std::ifstream report(dir.path() + ".calls");
  std::string name;
  long count;
  while (report >> name >> count) {
    if (std::find(std::begin(kCalls), std::end(kCalls), name) != std::end(kCalls)) calls[name] = count;
  }
  std::remove((dir.path() + ".calls").c_str());
  return calls;
}

// 1, `count` and the moments spread between them.
std::vector<long> moments(long count, int spread) {
  std::vector<long> chosen = {1};
  for (int i = 1; i < spread; ++i) chosen.push_back(1 + (count - 1) * i / spread);
  chosen.push_back(count);
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

class TreeReplacement : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("old.htm", bookmark_file(kOldFolders, "Old"));
    dir_.write("new.htm", bookmark_file(kNewFolders, "New"));
    ASSERT_EQ(0, parn(dir_, "new.htm").status);
    new_document_ = document(dir_);
    ASSERT_EQ(0, parn(dir_, "old.htm").status);
    old_document_ = document(dir_);
    ASSERT_NE(old_document_, new_document_);
    expect_only_the_tree(dir_, kOldFolders, "the old tree");
  }

  // Runs the replacement with `signal` raised just before call `at` of kind
  // `call`.
  RunResult replace_until(const std::string& call, long at, int signal) {
    return parn(dir_, "new.htm",
                {"LD_PRELOAD=" FAULT_SHIM_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
                 "FAULT_CALL=" + call, "FAULT_AT=" + std::to_string(at),
                 "FAULT_SIGNAL=" + std::to_string(signal), "FAULT_REPORT=/dev/null"});
  }

  TempDir dir_;
  std::string old_document_;
  std::string new_document_;
};

TEST_F(TreeReplacement, KilledAnywhereSorvReadsOneWholeTree) {
  const std::map<std::string, long> calls = calls_of_a_replacement(dir_);
  EXPECT_EQ(new_document_, document(dir_));
  expect_only_the_tree(dir_, kNewFolders, "the new tree");
  ASSERT_EQ(0, parn(dir_, "old.htm").status);
  int tried = 0;
  int killed = 0;
  int left_old = 0;
  int left_new = 0;
  for (const auto& [call, count] : calls) {
    if (count == 0) continue;
    for (const long at : moments(count, 4)) {
      ++tried;
      const std::string where = "SIGKILL before " + call + " " + std::to_string(at) + " of " +
                                std::to_string(count);
      const RunResult run = replace_until(call, at, SIGKILL);
      EXPECT_EQ(SIGKILL, run.signal) << where;
      killed += run.signal == SIGKILL;
      const std::string read = document(dir_);
      EXPECT_TRUE(read == old_document_ || read == new_document_)
          << where << ": sorv reads neither tree (" << read.size() << " bytes)";
      left_old += read == old_document_;
      left_new += read == new_document_;
      // The next run finds what the killed one left, and leaves none of it.
      const RunResult next = parn(dir_, "old.htm");
      EXPECT_EQ(0, next.status) << where << ": " << next.output << next.errors;
      EXPECT_EQ(old_document_, document(dir_)) << where;
      expect_only_the_tree(dir_, kOldFolders, where + ", then a whole run");
    }
  }
  // The files read and made, their writes, the one rename, the syncs, the
  // removals: five moments each of the many, every one of the few.
  EXPECT_GE(tried, 18);
  EXPECT_EQ(tried, killed);
  // Kills before the top list is renamed leave the old tree, those after it
  // the new one: both are among the moments.
  EXPECT_GT(left_old, 0);
  EXPECT_GT(left_new, 0);
}

TEST_F(TreeReplacement, SigtermOnceInPlaceEndsWithSuccess) {
  // Just before the top list is renamed over the old one, and just before
  // the first of the old tree's files is removed.
  for (const char* call : {"rename", "unlink"}) {
    const RunResult run = replace_until(call, 1, SIGTERM);
    EXPECT_EQ(0, run.signal) << call;
    EXPECT_EQ(0, run.status) << call << ": " << run.output << run.errors;
    EXPECT_EQ("", run.output + run.errors) << call;
    EXPECT_EQ(new_document_, document(dir_)) << call;
    expect_only_the_tree(dir_, kNewFolders, std::string("SIGTERM before ") + call);
    ASSERT_EQ(0, parn(dir_, "old.htm").status);
  }
}

TEST_F(TreeReplacement, SigtermBeforeLeavesTheOldTreeAlone) {
  // While the tree in place is read, and while the new folder files are
  // made: the last opens of the run are theirs.
  const long opens = calls_of_a_replacement(dir_).at("open");
  ASSERT_EQ(0, parn(dir_, "old.htm").status);
  for (const long at : {kOldFolders / 2L, opens - kNewFolders / 2L, opens}) {
    const RunResult run = replace_until("open", at, SIGTERM);
    EXPECT_EQ(SIGTERM, run.signal) << at;
    EXPECT_EQ(old_document_, document(dir_)) << at;
    expect_only_the_tree(dir_, kOldFolders, "SIGTERM before open " + std::to_string(at));
  }
}

// A tree too large is refused as soon as its folders pass the room: the
// page after that is not read, here 64 MB of it, which take 256 reads.
TEST(TreeRoom, TooLargeATreeEndsTheReading) {
  TempDir dir;
  std::string page;
  for (int i = 0; i <= 50000; ++i) page += "<h2>" + std::to_string(i) + "</h2>";
  page += std::string(64 << 20, 'x');
  dir.write("page.htm", page);
  const RunResult run = test_support::run(
      PARN_PATH, {"page.htm", kTop, "-m", "-t"}, dir.path(),
      {"LD_PRELOAD=" FAULT_SHIM_PATH, "ASAN_OPTIONS=verify_asan_link_order=0", "FAULT_CALL=none",
       "FAULT_REPORT=" + dir.path() + ".calls"});
  EXPECT_EQ(255, run.status);
  EXPECT_EQ("links.txt: too many folder files\r\n", run.output);
  std::ifstream report(dir.path() + ".calls");
  std::map<std::string, long> calls;
  std::string name;
  long count;
  while (report >> name >> count) calls[name] = count;
  std::remove((dir.path() + ".calls").c_str());
  EXPECT_LT(calls["read"], 32) << "reads of the page";
  EXPECT_EQ(1u, dir.files().size()) << "the page alone";
}

}  // namespace
