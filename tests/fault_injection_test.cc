// Fault injection: each call that a run of sorv or parn makes on its files
// (open, read, write, close, and for an output the new file's mkostemp,
// fchmod, fsync, rename and unlink; for one written in place also the
// space reserved and the copy's own calls, in the child that makes it) is
// failed in turn, one per run, through the preloaded shim. Every run must end by itself with one of the
// program's statuses, say what failed as its table below has it, leave
// every input as it was, leave no new file behind but the one whose unlink
// failed, and never end with status 0 once a write of the document or the
// log has failed; a run that fails leaves every earlier output as it was.
// Each write made short in turn, instead, must cost no byte.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/test_support.h"

namespace {

using test_support::crlf;
using test_support::Files;
using test_support::RunResult;
using test_support::TempDir;
using test_support::visible;

// What the shim failed: the call and the name of the file it was made on.
struct Fault {
  std::string call;
  int fd = -1;
  std::string file;  // the last component of the path
};

// What the table expects of a run whose `fault` is known.
struct Expected {
  std::string message;   // a line the messages must hold, "" for none
  int status;            // -1 when either status is right
  bool document_whole;   // the output is what a run without faults writes
  bool old_outputs_kept = true;  // by a run that fails
  // The file that standard error must say failed, with the error the call
  // failed with ("parn: links.txt: ...No space left on device"); "" for none.
  std::string failed_file = "";
};

struct Program {
  const char* path;
  Files inputs;
  std::vector<std::string> args;
  std::string output;  // the file written, compared whole when it must be
  Expected (*expect)(const Fault&);
  Files old_outputs = {};  // outputs as an earlier run left them
  int clean_status = 0;    // of a run without faults
  Files links = {};        // hard links made to old outputs: name, output
  bool child = false;      // the calls failed are those of a child it forks
};

const char* const kCalls[] = {"open",   "read",  "write",  "close",  "mkostemp",
                              "fchmod", "fsync", "syncfs", "rename", "unlink"};

// The output a file stands for: itself, or the output a new file is
// written for ("book.htm.tmp.Xa81cQ" stands for book.htm).
std::string output_of(const std::string& file) {
  const std::size_t mark = file.find(".tmp.");
  return mark == std::string::npos ? file : file.substr(0, mark);
}


std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the program with the call numbered `at` of the kind `call` failed with
// `error`, or, for a write with `short_write`, made short.
RunResult run_with_shim(const Program& program, const TempDir& dir, const std::string& call,
                        long at, int error, bool short_write = false) {
  return test_support::run(program.path, program.args, dir.path(),
                           {"LD_PRELOAD=" FAULT_SHIM_PATH, "FAULT_CALL=" + call,
                            std::string("FAULT_CHILD=") + (program.child ? "1" : "0"),
                            "FAULT_AT=" + std::to_string(at),
                            "FAULT_ERRNO=" + std::to_string(error),
                            std::string("FAULT_SHORT=") + (short_write ? "1" : "0"),
                            "FAULT_REPORT=" + dir.path() + ".fault",
                            "ASAN_OPTIONS=verify_asan_link_order=0"});
}

void write_inputs(const Program& program, const TempDir& dir) {
  for (const auto& [name, bytes] : program.inputs) dir.write(name, bytes);
  for (const auto& [name, bytes] : program.old_outputs) dir.write(name, bytes);
  for (const auto& [name, output] : program.links) {
    ASSERT_EQ(0, link((dir / output).c_str(), (dir / name).c_str())) << name;
  }
}

std::string report_of(const TempDir& dir) {
  const std::string path = dir.path() + ".fault";
  std::string report;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) report.append(chunk, got);
    std::fclose(f);
    std::remove(path.c_str());
  }
  return report;
}

// The number of calls of each kind in a run without faults, which leaves
// `clean_output` and shows `clean_messages`.
std::map<std::string, long> count_calls(const Program& program, std::string* clean_output,
                                        std::string* clean_messages = nullptr) {
  TempDir dir;
  write_inputs(program, dir);
  RunResult run = run_with_shim(program, dir, "none", 0, EIO);
  EXPECT_EQ(program.clean_status, run.status) << run.output << run.errors;
  *clean_output = dir.read(program.output);
  if (clean_messages) *clean_messages = run.output;
  std::istringstream report(report_of(dir));
  std::map<std::string, long> counts;
  std::string name;
  long count;
  if (program.child) {
    std::string child;
    while (report >> child >> name >> count) counts[name] += count;
  } else {
    while (report >> name >> count) counts[name] = count;
  }
  return counts;
}

// True when every line of `errors` is whole and begins with the name of
// the program at `path` and ": " ("sorv: book.htm: ...").
bool only_own_lines(const std::string& errors, const std::string& path) {
  const std::string own = path.substr(path.rfind('/') + 1) + ": ";
  for (std::size_t at = 0; at < errors.size();) {
    const std::size_t end = errors.find("\r\n", at);
    if (end == std::string::npos || errors.compare(at, own.size(), own) != 0) return false;
    at = end + 2;
  }
  return true;
}

void inject_every_fault(const Program& program,
                        const std::vector<std::string>& calls = {std::begin(kCalls), std::end(kCalls)}) {
  std::string clean_output;
  const std::map<std::string, long> counts = count_calls(program, &clean_output);
  for (const std::string& call : calls) {
    ASSERT_EQ(1u, counts.count(call)) << call;
    const long count = counts.at(call);
    const std::vector<int> errors =
        std::string(call) == "write" ? std::vector<int>{EIO, ENOSPC} : std::vector<int>{EIO};
    for (int error : errors) {
      for (long at = 1; at <= count; ++at) {
        TempDir dir;
        write_inputs(program, dir);
        const RunResult run = run_with_shim(program, dir, call, at, error);
        std::istringstream report(report_of(dir));
        Fault fault;
        std::string path;
        report >> fault.call >> fault.fd >> path;
        fault.file = last_component(path);
        const std::string where = call + " #" + std::to_string(at) + " (" +
                                  fault.file + ", errno " + std::to_string(error) + ")";
        ASSERT_EQ(call, fault.call) << where << ": the shim failed no call";
        EXPECT_EQ(0, run.signal) << where;
        EXPECT_TRUE(run.status == 0 || run.status == 255) << where << ": status " << run.status;
        // Standard error carries only the program's own lines, why a file
        // failed; a fault on standard error itself may cut them anywhere.
        if (fault.fd != STDERR_FILENO) {
          EXPECT_TRUE(only_own_lines(run.errors, program.path)) << where << ": "
                                                                << visible(run.errors);
        }
        const Expected expected = program.expect(fault);
        if (!expected.message.empty()) {
          EXPECT_NE(std::string::npos, run.output.find(crlf(expected.message + "\n")))
              << where << ": " << visible(run.output);
        }
        if (expected.status >= 0) {
          EXPECT_EQ(expected.status, run.status) << where;
        }
        if (!expected.failed_file.empty()) {
          const std::string own = last_component(program.path) + ": " + expected.failed_file + ": ";
          const std::size_t said = run.errors.find(own);
          EXPECT_NE(std::string::npos, said) << where << ": " << visible(run.errors);
          if (said != std::string::npos) {
            const std::string line = run.errors.substr(said, run.errors.find("\r\n", said) - said);
            EXPECT_TRUE(line.ends_with(std::string(": ") + std::strerror(error)))
                << where << ": " << visible(line);
          }
        }
        const Files found = dir.files();
        for (const auto& [name, bytes] : program.inputs) {
          auto file = found.find(name);
          ASSERT_NE(found.end(), file) << where << ": " << name << " is gone";
          EXPECT_EQ(visible(bytes), visible(file->second)) << where << ": " << name;
        }
        if (run.status != 0 && expected.old_outputs_kept) {
          for (const auto& [name, bytes] : program.old_outputs) {
            auto file = found.find(name);
            ASSERT_NE(found.end(), file) << where << ": the old " << name << " is gone";
            EXPECT_EQ(visible(bytes), visible(file->second)) << where << ": the old " << name;
          }
        }
        for (const auto& [name, output] : program.links) {
          EXPECT_EQ(visible(found.at(output)), visible(found.at(name))) << where << ": the link " << name;
        }
        if (fault.call != "unlink") {
          for (const std::string& name : test_support::new_output_files(dir)) {
            ADD_FAILURE() << where << ": " << name << " is left behind";
          }
        }
        if (expected.document_whole) {
          auto file = found.find(program.output);
          ASSERT_NE(found.end(), file) << where;
          EXPECT_EQ(visible(clean_output), visible(file->second)) << where;
        }
      }
    }
  }
}

Expected sorv_expects(const Fault& fault) {
  const std::string file = output_of(fault.file);
  const bool list = file == "top.txt" || file == "sub.txt" || file == "deep.txt";
  const bool frame = file == "sorv_hdr.htm" || file == "sorv_ftr.htm";
  if (file == "book.htm") {
    if (fault.call == "mkostemp") return {"file open error(write)", 255, false};
    return {"book.htm: file write error", 255, false};  // write, fchmod, fsync, close, rename
  }
  if (fault.call == "open") {
    if (file == "top.txt") return {"top.txt: file open error", 255, false};
    if (list) return {file + ": file open error", 0, false};
    if (frame) return {"", 0, false};  // taken as missing
  }
  if (fault.call == "read") return {file + ": file read error", 255, false};
  if (fault.call == "write" && fault.fd == 1) return {"", 0, true};  // messages only
  if (fault.call == "write" && fault.fd == 2) return {"", 0, true};  // why lines were refused
  if (fault.call == "close" && (list || frame)) return {"", 0, true};
  ADD_FAILURE() << "no row for " << fault.call << " of " << file;
  return {"", -1, false};
}

// A sample run of sorv: enough to take the document past one write block
// and deep.txt past one read block.
Program sorv_sample() {
  const std::string many = test_support::numbered_lines(6000, "Link {}\thttp://x.test/{}\n");
  return {SORV_PATH,
          {{"top.txt", "\xEF\xBB\xBFHome\thome.htm\nSub\t#include=sub.txt\nEnd\tend.htm\n"},
           {"sub.txt", "In\tin.htm\nDeep\t#include=deep.txt\nbad line\n"},
           {"deep.txt", std::string(3000, 'd') + "\tdeep.htm\r\n" + many},
           {"sorv_hdr.htm", "<HTML><BODY>\n"},
           {"sorv_ftr.htm", "</BODY></HTML>\n"}},
          {"top.txt", "book.htm"},
          "book.htm",
          sorv_expects,
          {{"book.htm", "<P>the document of an earlier run</P>\r\n"}}};
}

TEST(FaultInjection, Sorv) { inject_every_fault(sorv_sample()); }

// A hard-linked document, written in place: its new bytes go to a new file
// beside it, copied into it at the end by a child. Until the copy begins,
// every failure leaves the old bytes; a space reservation that fails ends
// the new file's reserving, but the target's fails the run.
Expected sorv_in_place_expects(const Fault& fault) {
  if (fault.call == "unlink") return {"", 0, true};  // the new file, once copied
  if (fault.call == "fallocate" && fault.file != "book.htm") return {"", 0, true};
  // The new file is closed once written, which fails the run, and once
  // read for the copy, which does not.
  if (fault.call == "close" && fault.file != "book.htm" && output_of(fault.file) == "book.htm") {
    return {"", -1, false};
  }
  // The document's own close, once the copy is in it.
  if (fault.call == "close" && fault.file == "book.htm") return {"book.htm: file write error", 255, false, false};
  return sorv_expects(fault);
}

Program sorv_in_place() {
  Program program = sorv_sample();
  program.expect = sorv_in_place_expects;
  program.links = {{"web.htm", "book.htm"}};
  return program;
}

TEST(FaultInjection, SorvInPlace) {
  std::vector<std::string> calls(std::begin(kCalls), std::end(kCalls));
  calls.insert(calls.end(), {"fallocate", "ftruncate"});
  inject_every_fault(sorv_in_place(), calls);
}

// The copy's own calls, in the child: a failure there fails the run, and the
// document then holds what the copy had written over the old bytes.
Expected copy_expects(const Fault&) { return {"book.htm: file write error", 255, false, false}; }

TEST(FaultInjection, SorvInPlaceCopy) {
  Program program = sorv_in_place();
  program.expect = copy_expects;
  program.child = true;
  inject_every_fault(program, {"copy_file_range", "ftruncate", "fsync"});
}

// A document refused during the run: its new file is removed, unless the
// removal itself fails, and the earlier document stays.
Expected refused_document_expects(const Fault& fault) {
  const std::string file = output_of(fault.file);
  if (fault.call == "mkostemp") return {"file open error(write)", 255, false};
  if (file == "top.txt" && fault.call == "open") return {"top.txt: file open error", 255, false};
  if (file == "top.txt" && fault.call == "read") return {"top.txt: file read error", 255, false};
  return {"", 255, false};
}

TEST(FaultInjection, SorvRefusedDocument) {
  inject_every_fault({SORV_PATH,
                      {{"top.txt", "Home\thome.htm\nMe\t#include=book.htm\n"}},
                      {"top.txt", "book.htm"},
                      "book.htm",
                      refused_document_expects,
                      {{"book.htm", "<P>the document of an earlier run</P>\r\n"}},
                      255});
}

Expected parn_expects(const Fault& fault) {
  const std::string file = output_of(fault.file);
  const bool written = file == "links.txt" || file == "h.log";
  const char* role = file == "links.txt" ? "out" : "log";
  if (file == "page.htm") {
    if (fault.call == "open") return {"file open error (in)", 255, false, true, file};
    if (fault.call == "read") return {"file read error (in)", 255, false, true, file};
    if (fault.call == "close") return {"", 0, true};
  }
  if (written && fault.call == "mkostemp") {
    return {std::string("file open error (") + role + ")", 255, false, true, file};
  }
  // The list is put in place first; a log that cannot be put in place after
  // it leaves the new list and the old log.
  if (file == "h.log" && fault.call == "rename") return {"file write error (log)", 255, true, false, file};
  if (written) return {std::string("file write error (") + role + ")", 255, false, true, file};
  if (fault.call == "write" && fault.fd == 1) return {"", 255, false};  // a failure's message
  ADD_FAILURE() << "no row for " << fault.call << " of " << file;
  return {"", -1, false};
}

const Files kParnPage = {{"page.htm",
                          "<H1>Project</H1>\r\n<A HREF=\"index.htm\">Home</A>\n<H2>Archive</H2>\n"
                          "<a href=old.htm>Old\r\n news</a>\n<A HREF=\"#top\">Top</A>\n"}};
const Files kParnOldLists = {{"links.txt", "Old\told.htm\r\n"}, {"h.log", "Old\t#include=\r\n"}};

const Program kParn = {PARN_PATH, kParnPage, {"page.htm", "links.txt", "-l", "h.log"},
                       "links.txt", parn_expects, kParnOldLists};
const Program kParnModernMode = {PARN_PATH, kParnPage,
                                 {"page.htm", "links.txt", "-m", "-l", "h.log"},
                                 "links.txt", parn_expects, kParnOldLists};

TEST(FaultInjection, Parn) { inject_every_fault(kParn); }

TEST(FaultInjection, ParnModernMode) { inject_every_fault(kParnModernMode); }

// A list tree: its folder files are kept until all are whole, synced
// together and put in place before the list and the log.
Expected parn_tree_expects(const Fault& fault) {
  const std::string file = output_of(fault.file);
  const bool folder = file == "links-1.txt" || file == "links-2.txt";
  if (folder && fault.call == "mkostemp") return {file + ": file open error", 255, false, true, file};
  if (folder && (fault.call == "write" || fault.call == "fchmod")) {
    return {file + ": file write error", 255, false, true, file};
  }
  // A close ends a folder file, or the look at it that syncs its file system.
  if (folder && fault.call == "close") return {"", 255, false};
  // The folder files are synced and put in place (links-2.txt, the one that
  // ends first, first) before the list and the log: a failure until then
  // leaves every old file, one after it the new folder files.
  if (folder || fault.call == "syncfs") return {"file write error (out)", 255, false, true, "links.txt"};
  if (fault.call == "rename") {
    return {file == "links.txt" ? "file write error (out)" : "file write error (log)", 255, false, false, file};
  }
  return parn_expects(fault);
}

const Program kParnTree = {PARN_PATH,
                           {{"page.htm", "<a href=a>A</a><h2>One</h2><a href=b>B</a><h3>Two</h3><a href=c>C</a>"}},
                           {"page.htm", "links.txt", "-m", "-t", "-l", "h.log"},
                           "links.txt",
                           parn_tree_expects,
                           {{"links.txt", "Old	old.htm\r\n"},
                            {"links-1.txt", "Old 1	old1.htm\r\n"},
                            {"h.log", "Old\t#include=\r\n"}}};

TEST(FaultInjection, ParnTree) { inject_every_fault(kParnTree); }

// A write that takes fewer bytes than it was given, as one to a pipe or one
// a signal cuts short may, is no failure and no end: the rest goes out
// after it. Each write of a sample run is made short in turn; the run must
// leave the output and show the messages of a run without faults, with
// status 0.
TEST(FaultInjection, ShortWritesLoseNoByte) {
  for (const Program& program : {sorv_sample(), kParn, kParnModernMode}) {
    std::string clean_output;
    std::string clean_messages;
    const long writes = count_calls(program, &clean_output, &clean_messages).at("write");
    for (long at = 1; at <= writes; ++at) {
      TempDir dir;
      write_inputs(program, dir);
      const RunResult run = run_with_shim(program, dir, "write", at, EIO, true);
      std::string where = last_component(program.path);
      for (const std::string& arg : program.args) where += " " + arg;
      where += ", write #" + std::to_string(at) + " short";
      ASSERT_EQ(0u, report_of(dir).rfind("write ", 0)) << where << ": the shim made no write short";
      EXPECT_EQ(0, run.status) << where;
      EXPECT_EQ(visible(clean_messages), visible(run.output)) << where;
      EXPECT_EQ(visible(clean_output), visible(dir.read(program.output))) << where;
    }
  }
}

}  // namespace
