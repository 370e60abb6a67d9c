// Fault injection: each open, read, write, close and mmap that a run of sorv
// or parn makes is failed in turn, one per run, through the preloaded shim.
// The runs that fail the first four have no file mapped, so that the files
// are read with read(2); a failed mmap must leave the run as if none had.
// Every run must end by itself with one of the program's statuses, say what
// failed as its table below has it, leave every input as it was, and never
// end with status 0 once a write of the document or the log has failed.
#include <cerrno>
#include <cstdio>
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
};

struct Program {
  const char* path;
  Files inputs;
  std::vector<std::string> args;
  std::string output;  // the file written, compared whole when it must be
  Expected (*expect)(const Fault&);
};

std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

RunResult run_with_shim(const Program& program, const TempDir& dir, const std::string& call,
                        long at, int error, bool mapping) {
  return test_support::run(program.path, program.args, dir.path(),
                           {"LD_PRELOAD=" FAULT_SHIM_PATH, "FAULT_CALL=" + call,
                            "FAULT_AT=" + std::to_string(at),
                            "FAULT_ERRNO=" + std::to_string(error),
                            "FAULT_REPORT=" + dir.path() + ".fault",
                            std::string("FAULT_MMAP=") + (mapping ? "on" : "off"),
                            "ASAN_OPTIONS=verify_asan_link_order=0"});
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

// The number of calls of each kind in a run without faults.
std::vector<long> count_calls(const Program& program, bool mapping, std::string* clean_output) {
  TempDir dir;
  for (const auto& [name, bytes] : program.inputs) dir.write(name, bytes);
  RunResult run = run_with_shim(program, dir, "none", 0, EIO, mapping);
  EXPECT_EQ(0, run.status) << run.output << run.errors;
  *clean_output = dir.read(program.output);
  std::istringstream report(report_of(dir));
  std::vector<long> counts;
  std::string name;
  long count;
  while (report >> name >> count) counts.push_back(count);
  return counts;
}

void inject_every_fault(const Program& program) {
  std::string clean_output;
  const std::vector<long> read_counts = count_calls(program, false, &clean_output);
  std::string mapped_output;
  const std::vector<long> mapped_counts = count_calls(program, true, &mapped_output);
  EXPECT_EQ(visible(clean_output), visible(mapped_output)) << "mapped files read the same";
  ASSERT_EQ(5u, read_counts.size());
  ASSERT_EQ(5u, mapped_counts.size());
  const char* const calls[] = {"open", "read", "write", "close", "mmap"};
  for (int c = 0; c < 5; ++c) {
    const bool mapping = c == 4;
    const long count = (mapping ? mapped_counts : read_counts)[c];
    EXPECT_GT(count, 0) << "every kind of call is tried: " << calls[c];
    const std::vector<int> errors = c == 2 ? std::vector<int>{EIO, ENOSPC} : std::vector<int>{EIO};
    for (int error : errors) {
      for (long at = 1; at <= count; ++at) {
        TempDir dir;
        for (const auto& [name, bytes] : program.inputs) dir.write(name, bytes);
        const RunResult run = run_with_shim(program, dir, calls[c], at, error, mapping);
        std::istringstream report(report_of(dir));
        Fault fault;
        std::string path;
        report >> fault.call >> fault.fd >> path;
        fault.file = last_component(path);
        const std::string where = std::string(calls[c]) + " #" + std::to_string(at) + " (" +
                                  fault.file + ", errno " + std::to_string(error) + ")";
        ASSERT_EQ(calls[c], fault.call) << where << ": the shim failed no call";
        EXPECT_EQ(0, run.signal) << where;
        EXPECT_TRUE(run.status == 0 || run.status == 255) << where << ": status " << run.status;
        EXPECT_EQ("", run.errors) << where;
        const Expected expected = program.expect(fault);
        if (!expected.message.empty()) {
          EXPECT_NE(std::string::npos, run.output.find(crlf(expected.message + "\n")))
              << where << ": " << visible(run.output);
        }
        if (expected.status >= 0) {
          EXPECT_EQ(expected.status, run.status) << where;
        }
        const Files found = dir.files();
        for (const auto& [name, bytes] : program.inputs) {
          auto file = found.find(name);
          ASSERT_NE(found.end(), file) << where << ": " << name << " is gone";
          EXPECT_EQ(visible(bytes), visible(file->second)) << where << ": " << name;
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
  const std::string& file = fault.file;
  if (fault.call == "mmap") return {"", 0, true};  // read instead
  const bool list = file == "top.txt" || file == "sub.txt" || file == "deep.txt";
  const bool frame = file == "sorv_hdr.htm" || file == "sorv_ftr.htm";
  if (file == "book.htm") {
    if (fault.call == "open") return {"file open error(write)", 255, false};
    return {"book.htm: file write error", 255, false};  // write or close
  }
  if (fault.call == "open") {
    if (file == "top.txt") return {"top.txt: file open error", 255, false};
    if (list) return {file + ": file open error", 0, false};
    if (frame) return {"", 0, false};  // taken as missing
  }
  if (fault.call == "read") return {file + ": file read error", 0, false};
  if (fault.call == "write" && fault.fd == 1) return {"", 0, true};  // messages only
  if (fault.call == "close" && (list || frame)) return {"", 0, true};
  ADD_FAILURE() << "no row for " << fault.call << " of " << file;
  return {"", -1, false};
}

TEST(FaultInjection, Sorv) {
  // Enough to take the document past one write block and deep.txt past one
  // mapped window, so that a failed mmap can come half way through a file.
  std::string many;
  for (int i = 0; i < 6000; ++i) {
    many += "Link " + std::to_string(i) + "\thttp://x.test/" + std::to_string(i) + "\n";
  }
  inject_every_fault({SORV_PATH,
                      {{"top.txt", "\xEF\xBB\xBFHome\thome.htm\nSub\t#include=sub.txt\nEnd\tend.htm\n"},
                       {"sub.txt", "In\tin.htm\nDeep\t#include=deep.txt\nbad line\n"},
                       {"deep.txt", std::string(3000, 'd') + "\tdeep.htm\r\n" + many},
                       {"sorv_hdr.htm", "<HTML><BODY>\n"},
                       {"sorv_ftr.htm", "</BODY></HTML>\n"}},
                      {"top.txt", "book.htm"},
                      "book.htm",
                      sorv_expects});
}

Expected parn_expects(const Fault& fault) {
  const std::string& file = fault.file;
  if (fault.call == "mmap") return {"", 0, true};  // read instead
  const bool written = file == "links.txt" || file == "h.log";
  const char* role = file == "links.txt" ? "out" : "log";
  if (file == "page.htm") {
    if (fault.call == "open") return {"file open error (in)", 255, false};
    if (fault.call == "read") return {"file read error (in)", 255, false};
    if (fault.call == "close") return {"", 0, true};
  }
  if (written && fault.call == "open") {
    return {std::string("file open error (") + role + ")", 255, false};
  }
  if (written) return {std::string("file write error (") + role + ")", 255, false};
  if (fault.call == "write" && fault.fd == 1) return {"", 255, false};  // a failure's message
  ADD_FAILURE() << "no row for " << fault.call << " of " << file;
  return {"", -1, false};
}

const Files kParnPage = {{"page.htm",
                          "<H1>Project</H1>\r\n<A HREF=\"index.htm\">Home</A>\n<H2>Archive</H2>\n"
                          "<a href=old.htm>Old\r\n news</a>\n<A HREF=\"#top\">Top</A>\n"}};

TEST(FaultInjection, Parn) {
  inject_every_fault({PARN_PATH, kParnPage, {"page.htm", "links.txt", "-l", "h.log"}, "links.txt",
                      parn_expects});
}

TEST(FaultInjection, ParnModernMode) {
  inject_every_fault({PARN_PATH, kParnPage, {"page.htm", "links.txt", "-m", "-l", "h.log"},
                      "links.txt", parn_expects});
}

}  // namespace
