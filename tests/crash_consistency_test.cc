// Crash consistency: a large sorv run and a large parn run are ended by
// SIGKILL, SIGTERM and SIGINT at moments spread over what a whole run takes,
// also where the output is written in place (a hard-linked one, copied into
// at the end by a child that outlives the program). After each, once the
// run and whatever it started have ended, the output holds either the bytes
// of an earlier run or the whole new document, never anything else; after
// SIGTERM or SIGINT no new file is left beside it. Every catchable fatal
// signal, sent while a new file is being written, ends the run by that
// signal and leaves the old output and no new file.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
  std::string link = "";  // another hard link to it, made before the run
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

// Waits for the run, and for any process it started that it left behind
// (this process takes them over: see Adopt); returns the signal that ended
// the run, 0 when it exited.
int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Makes this process the parent of the processes a killed run leaves, so
// that finish() can wait for them, and keeps runs from dumping core.
struct Adopt {
  Adopt() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
};
const Adopt adopt;

void kill_at_every_moment(const Job& job) {
  TempDir dir;
  dir.write(job.input_name, job.input);
  dir.write(job.output, kOld);
  if (!job.link.empty()) {
    ASSERT_EQ(0, link((dir / job.output).c_str(), (dir / job.link).c_str()));
  }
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
      if (!job.link.empty()) {
        EXPECT_TRUE(output == dir.read(job.link)) << where << ": the link";
      }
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

// Whether a new file ("NAME.tmp.XXXXXX") stands in the directory, by its
// names alone.
bool has_new_file(const TempDir& dir) {
  DIR* folder = opendir(dir.path().c_str());
  bool found = false;
  while (const dirent* entry = folder ? readdir(folder) : nullptr) {
    found = found || std::strstr(entry->d_name, ".tmp.") != nullptr;
  }
  if (folder) closedir(folder);
  return found;
}

// Whether the run has not ended yet; it is left to be waited for.
bool running(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Sends each signal while the new file is being written: the run ends by
// it, with the old output and no new file left.
void signal_while_writing(const Job& job) {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                              SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  TempDir dir;
  dir.write(job.input_name, job.input);
  dir.write(job.output, kOld);
  if (!job.link.empty()) {
    ASSERT_EQ(0, link((dir / job.output).c_str(), (dir / job.link).c_str()));
  }
  for (int signal : signals) {
    const std::string where = strsignal(signal);
    const pid_t pid = start(job, dir);
    // Until the new file is there (the run then has most of its work ahead).
    while (!has_new_file(dir) && running(pid)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, signal);
    EXPECT_EQ(signal, finish(pid)) << where;
    EXPECT_EQ(kOld, dir.read(job.output)) << where;
    EXPECT_TRUE(test_support::new_output_files(dir).empty()) << where << ": a new file is left";
  }
}

// A signal the run was started ignoring (nohup, say) stays ignored: sent
// while the new file is written, it changes nothing.
void ignored_while_writing(const Job& job) {
  TempDir dir;
  dir.write(job.input_name, job.input);
  ASSERT_EQ(0, finish(start(job, dir)));
  const std::string document = dir.read(job.output);
  dir.write(job.output, kOld);
  for (int signal : {SIGHUP, SIGUSR1, SIGRTMIN}) std::signal(signal, SIG_IGN);
  const pid_t pid = start(job, dir);
  for (int signal : {SIGHUP, SIGUSR1, SIGRTMIN}) std::signal(signal, SIG_DFL);
  while (!has_new_file(dir) && running(pid)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int signal : {SIGHUP, SIGUSR1, SIGRTMIN}) kill(pid, signal);
  EXPECT_EQ(0, finish(pid));
  EXPECT_EQ(document, dir.read(job.output));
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

// A hard-linked document: written in place, copied into at the end.
TEST(CrashConsistency, SorvInPlace) {
  kill_at_every_moment(
      {SORV_PATH, {"list.txt", "book.htm"}, "list.txt", large_list(), "book.htm", "web.htm"});
}

TEST(CrashConsistency, SorvEverySignal) {
  signal_while_writing({SORV_PATH, {"list.txt", "book.htm"}, "list.txt", large_list(), "book.htm"});
}

TEST(CrashConsistency, SorvIgnoredSignals) {
  ignored_while_writing({SORV_PATH, {"list.txt", "book.htm"}, "list.txt", large_list(), "book.htm"});
}

TEST(CrashConsistency, SorvInPlaceEverySignal) {
  signal_while_writing(
      {SORV_PATH, {"list.txt", "book.htm"}, "list.txt", large_list(), "book.htm", "web.htm"});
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
