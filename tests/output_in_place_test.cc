// How an output that exists is put in place: renamed over, or written in
// place from a copy made elsewhere, and in either case with its owner,
// group, mode and extended attributes kept and its old bytes whole until
// the run has succeeded. Each case runs sorv in a fresh directory, as the
// user running the tests or, where the case needs another user and the
// tests run as root, as the user 65534 (setpriv), and checks the output's
// bytes, inode, owner, group and mode, its other hard link, and that no new
// file is left beside it or in $TMPDIR.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "test_support/test_support.h"

namespace {

using test_support::TempDir;
using test_support::visible;

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
constexpr gid_t kSharedGroup = 100;

const std::string kOld = "<P>the document of an earlier run</P>\r\n";
const std::string kList = "Home\thome.htm\nNews\tnews.htm\n";
// "{}" stands for the output's name: a list that names its own output fails
// the run.
const std::string kListNamingTheOutput = "Home\thome.htm\nMe\t#include={}\n";

bool root() { return geteuid() == 0; }

// Who runs the program: the tests' own user, or another one (the user
// 65534 when the tests run as root, the tests' own user otherwise), alone
// or with the shared group among its groups.
enum class Runner { kSelf, kUser, kUserInSharedGroup };

// The user a case's files are made for: the one that runs the program.
uid_t user_of(Runner runner) { return runner != Runner::kSelf && root() ? kOtherUser : geteuid(); }
gid_t group_of(Runner runner) { return runner != Runner::kSelf && root() ? kOtherGroup : getegid(); }

struct Case {
  const char* name;
  Runner runner;
  bool needs_root;  // its files have an owner only root can give them
  std::string output;  // relative to the directory
  std::function<void(const TempDir&, const std::string& output)> prepare;
  std::string list;
  int status;
  bool new_bytes;   // the output holds the new document, else the old bytes
  bool in_place;    // the output keeps its inode
};

struct stat stat_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path << ": " << std::strerror(errno);
  return st;
}

void own(const std::string& path, uid_t owner, gid_t group) {
  ASSERT_EQ(0, ::chown(path.c_str(), owner, group)) << path << ": " << std::strerror(errno);
}

void mode(const std::string& path, mode_t bits) { ASSERT_EQ(0, ::chmod(path.c_str(), bits)) << path; }

std::string document_of(const std::string& list) {
  TempDir dir;
  dir.write("top.txt", list);
  test_support::run(SORV_PATH, {"top.txt", "book.htm"}, dir.path());
  return dir.read("book.htm");
}

// The old output, made for the user that runs the program.
void old_output(const TempDir& dir, const std::string& output, Runner runner) {
  dir.write(output, kOld);
  if (root()) own(dir / output, user_of(runner), group_of(runner));
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"a hard-linked output is written in place", Runner::kSelf, false, "book.htm",
       [](const TempDir& dir, const std::string& output) {
         old_output(dir, output, Runner::kSelf);
         ASSERT_EQ(0, ::link((dir / output).c_str(), (dir / "web.htm").c_str()));
       },
       kList, 0, true, true},
      {"a hard-linked output keeps its old bytes when the run fails", Runner::kSelf, false,
       "book.htm",
       [](const TempDir& dir, const std::string& output) {
         old_output(dir, output, Runner::kSelf);
         ASSERT_EQ(0, ::link((dir / output).c_str(), (dir / "web.htm").c_str()));
       },
       kListNamingTheOutput, 255, false, true},
      {"a replaced output keeps its execute bits", Runner::kSelf, false, "book.htm",
       [](const TempDir& dir, const std::string& output) {
         old_output(dir, output, Runner::kSelf);
         mode(dir / output, 0750);
       },
       kList, 0, true, false},
      {"an output named by 250 bytes is replaced", Runner::kSelf, false, std::string(246, 'n') + ".htm",
       [](const TempDir& dir, const std::string& output) { old_output(dir, output, Runner::kSelf); },
       kList, 0, true, false},
      {"an output named by 250 bytes is made", Runner::kSelf, false, std::string(246, 'n') + ".htm",
       [](const TempDir&, const std::string&) {}, kList, 0, true, false},
      {"a replaced output keeps its extended attributes", Runner::kSelf, false, "book.htm",
       [](const TempDir& dir, const std::string& output) {
         old_output(dir, output, Runner::kSelf);
         const std::string path = dir / output;
         if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
       },
       kList, 0, true, false},
      {"an output in a folder that takes no new file is written in place", Runner::kUser, false,
       "ro/book.htm",
       [](const TempDir& dir, const std::string& output) {
         old_output(dir, output, Runner::kUser);
         if (root()) own(dir / "ro", kOtherUser, kOtherGroup);
         mode(dir / "ro", 0555);
       },
       kList, 0, true, true},
      {"an output in a folder that takes no new file keeps its old bytes when the run fails",
       Runner::kUser, false, "ro/book.htm",
       [](const TempDir& dir, const std::string& output) {
         old_output(dir, output, Runner::kUser);
         if (root()) own(dir / "ro", kOtherUser, kOtherGroup);
         mode(dir / "ro", 0555);
       },
       kListNamingTheOutput, 255, false, true},
      {"root keeps a user's output the user's", Runner::kSelf, true, "book.htm",
       [](const TempDir& dir, const std::string& output) {
         dir.write(output, kOld);
         own(dir / output, kOtherUser, kSharedGroup);
       },
       kList, 0, true, false},
      {"a group member keeps the output the group's", Runner::kUserInSharedGroup, true,
       "shared/book.htm",
       [](const TempDir& dir, const std::string& output) {
         dir.write(output, kOld);
         own(dir / output, kOtherUser, kSharedGroup);
         mode(dir / output, 0664);
         own(dir / "shared", kOtherUser, kOtherGroup);
       },
       kList, 0, true, false},
      {"another user's output that the user may write is written in place",
       Runner::kUserInSharedGroup, true, "shared/book.htm",
       [](const TempDir& dir, const std::string& output) {
         dir.write(output, kOld);
         own(dir / output, 0, kSharedGroup);
         mode(dir / output, 0664);
         mode(dir / "shared", 0777);
       },
       kList, 0, true, true},
      {"another user's output in a sticky folder is written in place", Runner::kUser, true,
       "sticky/book.htm",
       [](const TempDir& dir, const std::string& output) {
         dir.write(output, kOld);
         mode(dir / output, 0666);
         mode(dir / "sticky", 01777);
       },
       kList, 0, true, true},
      {"another user's output in a sticky folder keeps its old bytes when the run fails",
       Runner::kUser, true, "sticky/book.htm",
       [](const TempDir& dir, const std::string& output) {
         dir.write(output, kOld);
         mode(dir / output, 0666);
         mode(dir / "sticky", 01777);
       },
       kListNamingTheOutput, 255, false, true},
  };
  return table;
}

std::vector<std::string> runner_prefix(Runner runner) {
  if (runner == Runner::kSelf || !root()) return {};
  std::vector<std::string> words = {"--reuid=" + std::to_string(kOtherUser),
                                    "--regid=" + std::to_string(kOtherGroup)};
  words.push_back(runner == Runner::kUserInSharedGroup ? "--groups=" + std::to_string(kSharedGroup)
                                                       : "--clear-groups");
  words.push_back("--");
  return words;
}

TEST(OutputInPlace, KeepsWhatTheOldOutputHad) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root()) continue;  // its files cannot be made
    TempDir dir;
    TempDir elsewhere;  // $TMPDIR for the run
    mode(dir.path(), 0755);
    mode(elsewhere.path(), 01777);
    std::string list = c.list;
    if (const std::size_t at = list.find("{}"); at != std::string::npos) list.replace(at, 2, c.output);
    dir.write("top.txt", list);
    c.prepare(dir, c.output);
    if (::testing::Test::IsSkipped()) return;
    const std::string output = dir / c.output;
    struct stat before = {};
    const bool existed = ::stat(output.c_str(), &before) == 0;
    std::vector<std::string> words = runner_prefix(c.runner);
    const std::string program = words.empty() ? SORV_PATH : "/usr/bin/setpriv";
    if (!words.empty()) words.push_back(SORV_PATH);
    words.push_back("top.txt");
    words.push_back(c.output);
    const test_support::RunResult run =
        test_support::run(program, words, dir.path(), {"TMPDIR=" + elsewhere.path()});
    EXPECT_EQ(c.status, run.status) << run.output << run.errors;
    const std::string expected = c.new_bytes ? document_of(list) : kOld;
    EXPECT_EQ(visible(expected), visible(dir.read(c.output)));
    const struct stat after = stat_of(output);
    if (existed) {
      EXPECT_EQ(c.in_place, before.st_ino == after.st_ino) << "the inode";
      EXPECT_EQ(before.st_uid, after.st_uid) << "the owner";
      EXPECT_EQ(before.st_gid, after.st_gid) << "the group";
      EXPECT_EQ(before.st_mode, after.st_mode) << "the mode";
      if (before.st_nlink > 1) {
        EXPECT_EQ(visible(expected), visible(dir.read("web.htm"))) << "the link";
      }
      char note[16] = {};
      if (std::string(c.name).find("attributes") != std::string::npos) {
        EXPECT_EQ(4, ::getxattr(output.c_str(), "user.note", note, sizeof note)) << "the attribute";
        EXPECT_STREQ("kept", note);
      }
    }
    EXPECT_TRUE(test_support::new_output_files(dir).empty()) << "a new file is left beside it";
    EXPECT_TRUE(elsewhere.files().empty()) << "a new file is left in $TMPDIR";
    for (const char* folder : {"ro", "sticky", "shared"}) ::chmod((dir / folder).c_str(), 0755);
  }
}

}  // namespace
