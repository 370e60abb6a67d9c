// Crash consistency: a large sorv run and a large parn run are ended by
// SIGKILL, SIGTERM and SIGINT at moments spread over what a whole run takes.
// After each, the output holds either the bytes of an earlier run or the
// whole new document, never anything else; after SIGTERM or SIGINT no new
// file is left beside it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support/test_support.h"

extern char** environ;

namespace {

using test_support::TempDir;

const std::string kOld = "the output of an earlier run\r\n";

struct Job {
  const char* program;
  std::vector<std::string> args;
  std::string input_name;
  std::string input;
  std::string output;  // the file the run replaces
};

pid_t start(const Job& job, const TempDir& dir) {
  std::vector<std::string> words = {job.program};
  words.insert(words.end(), job.args.begin(), job.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(0, posix_spawn(&pid, job.program, &actions, nullptr, argv.data(), environ));
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the run; returns the signal that ended it, 0 when it exited.
int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void kill_at_every_moment(const Job& job) {
  TempDir dir;
  dir.write(job.input_name, job.input);
  dir.write(job.output, kOld);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(0, finish(start(job, dir)));
  const auto whole_run = std::chrono::steady_clock::now() - began;
  const std::string document = dir.read(job.output);
  ASSERT_NE(kOld, document);

  constexpr int kMoments = 8;
  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    int killed = 0;
    for (int moment = 0; moment <= kMoments; ++moment) {
      dir.write(job.output, kOld);
      const pid_t pid = start(job, dir);
      std::this_thread::sleep_for(whole_run * moment / kMoments);
      kill(pid, signal);
      const int ended_by = finish(pid);
      killed += ended_by != 0;
      const std::string where = std::string(strsignal(signal)) + " at " +
                                std::to_string(moment) + "/" + std::to_string(kMoments);
      EXPECT_TRUE(ended_by == 0 || ended_by == signal) << where;
      const std::string output = dir.read(job.output);
      EXPECT_TRUE(output == kOld || output == document)
          << where << ": " << output.size() << " bytes, neither the old nor the new output";
      if (signal != SIGKILL) {
        EXPECT_TRUE(test_support::new_output_files(dir).empty()) << where;
      }
      for (const std::string& name : test_support::new_output_files(dir)) {
        std::remove((dir / name).c_str());
      }
    }
    EXPECT_GT(killed, 0) << strsignal(signal) << " ended no run";
  }
}

std::string large_list() {
  return test_support::numbered_lines(400000, "Link {}\thttp://example.test/pages/{}.htm\n");
}

std::string large_page() {
  std::string page = "<HTML><BODY>\n";
  for (int i = 0; i < 300000; ++i) {
    if (i % 50 == 0) page += "<H2>Section " + std::to_string(i) + "</H2>\n";
    page += "<P><A HREF=\"http://example.test/" + std::to_string(i) + ".htm\">Page " +
            std::to_string(i) + "</A> <a href='x'>x</a>\n";
  }
  return page;
}

TEST(CrashConsistency, Sorv) {
  kill_at_every_moment({SORV_PATH, {"list.txt", "book.htm"}, "list.txt", large_list(), "book.htm"});
}

TEST(CrashConsistency, Parn) {
  kill_at_every_moment({PARN_PATH, {"page.htm", "links.txt"}, "page.htm", large_page(), "links.txt"});
}

TEST(CrashConsistency, ParnModernMode) {
  kill_at_every_moment({PARN_PATH, {"page.htm", "links.txt", "-m"}, "page.htm", large_page(), "links.txt"});
}

// Its six thousand sections a folder file each, kept until all are whole.
TEST(CrashConsistency, ParnTree) {
  kill_at_every_moment({PARN_PATH, {"page.htm", "links.txt", "-m", "-t"}, "page.htm", large_page(), "links.txt"});
}

}  // namespace
