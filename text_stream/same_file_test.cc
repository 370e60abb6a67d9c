// same_file(): the names that are one file, and those that cannot be told.
#include "text_stream/same_file.h"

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
#include "text_stream/text_stream.h"

namespace stream_test {
namespace {

using test_support::TempDir;
using test_support::visible;

TEST(SameFile, SpellingsAndLinks) {
  TempDir dir;
  dir.write("a", "x");
  // The same bytes as "a", so that the false for "b" below shows that contents play no part: only
  // device and inode are compared.
  dir.write("b", "x");
  ASSERT_EQ(0, symlink("a", (dir / "soft").c_str()));
  ASSERT_EQ(0, link((dir / "a").c_str(), (dir / "hard").c_str()));
  const std::string a = dir / "a";
  EXPECT_TRUE(dos::same_file(a.c_str(), a.c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (dir.path() + "/./a").c_str()));
  // The leading space is skipped before the look-up; kept, it would make this a relative path
  // through a directory named " ".
  EXPECT_TRUE(dos::same_file(a.c_str(), (" " + a).c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (dir / "soft").c_str()));
  EXPECT_TRUE(dos::same_file(a.c_str(), (dir / "hard").c_str()));
  EXPECT_FALSE(dos::same_file(a.c_str(), (dir / "b").c_str()));
  // With just one of the two found, the answer is false before the second stat buffer, which was
  // never filled, is read.
  EXPECT_FALSE(dos::same_file(a.c_str(), (dir / "missing").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "missing").c_str(), (dir / "missing").c_str()))
      << "writing the one would create the other";
  // Neither exists, so the directories are compared by inode and the last components as strings;
  // "/./" changes neither.
  EXPECT_TRUE(dos::same_file((dir / "missing").c_str(),
                             (dir.path() + "/./missing").c_str()));
  EXPECT_FALSE(dos::same_file((dir / "missing").c_str(), (dir / "other").c_str()));
}

TEST(SameFile, DanglingLinksDevicesAndEmptyNames) {
  TempDir dir;
  ASSERT_EQ(0, symlink("new", (dir / "dangling").c_str()));
  ASSERT_EQ(0, symlink("dangling", (dir / "chain").c_str()));
  // A second way into the same directory: names through it differ as strings but reach the same
  // inodes.
  ASSERT_EQ(0, symlink(dir.path().c_str(), (dir / "here").c_str()));
  // The names are only looked up with stat(), never opened, so a FIFO with no other end does not
  // block the test.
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
  // Skipping the spaces leaves an empty name, which is turned down before any look-up.
  EXPECT_FALSE(dos::same_file("  ", ""));
  // Even identical names are not the same here: the look-up of the parent "no/dir" fails with
  // ENOENT.
  EXPECT_FALSE(dos::same_file((dir / "no/dir/x").c_str(), (dir / "no/dir/x").c_str()))
      << "nothing can be created where there is no directory";
}

// What cannot be told counts as the same file, so that nothing is lost on
// a guess.
TEST(SameFile, WhatCannotBeToldIsTheSame) {
  TempDir dir;
  // stat() fails with ELOOP on either link, which is neither ENOENT nor ENOTDIR, so the look-up
  // counts as unknown.
  ASSERT_EQ(0, symlink("loop_b", (dir / "loop_a").c_str()));
  ASSERT_EQ(0, symlink("loop_a", (dir / "loop_b").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "loop_a").c_str(), (dir / "other").c_str()));
  // 4080 bytes; with "target" 4086, still under Linux's limit of 4096, so symlink() accepts it.
  const std::string deep = test_support::repeated("./", 2040);
  ASSERT_EQ(0, symlink((deep + "target").c_str(), (dir / "long").c_str()));
  EXPECT_TRUE(dos::same_file((dir / "long").c_str(), (dir / "other").c_str()))
      << "a link whose target is too long to follow";
  // Two runs make 8160 bytes, past that limit, so stat() itself fails with ENAMETOOLONG.
  EXPECT_TRUE(dos::same_file((dir.path() + "/" + deep + deep + "x").c_str(), (dir / "y").c_str()))
      << "a name too long to look up";
}

// Only the three bytes of a whole mark are passed over, however the reads
// bring them (in two reads, with short ones), and a start that is not the
// whole mark keeps every byte.

}  // namespace
}  // namespace stream_test
