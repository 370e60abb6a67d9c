// One whole run of parn over a fuzzed page, with the heading log. The run
// succeeds, leaves no file open, every line it writes has its TAB, and the
// log's lines are placeholder lines that stand in the list in the same order.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "link_extractor/parn.h"
#include "text_stream/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ScratchDirectory scratch;
  fuzz::write_file("page.htm", std::string(reinterpret_cast<const char*>(data), size));
  const char* argv[] = {"parn", "page.htm", "out.txt", "-l", "h.log"};
  const int status = parn::run(5, argv);
  dos::flush(dos::standard_output());
  fuzz::require(status == parn::kExitSuccess, "the run succeeds");
  fuzz::require(dos::open_stream_count() == 0, "no file stays open");

  std::istringstream list(fuzz::read_file("out.txt"));
  std::istringstream log(fuzz::read_file("h.log"));
  std::string logged;
  bool log_ended = !std::getline(log, logged);
  for (std::string line; std::getline(list, line);) {
    fuzz::require(line.find('\t') != std::string::npos, "every line has its TAB");
    if (!log_ended && line == logged) log_ended = !std::getline(log, logged);
  }
  fuzz::require(log_ended, "the log's lines stand in the list, in order");
  log.clear();
  log.seekg(0);
  for (std::string line; std::getline(log, line);) {
    fuzz::require(line.size() >= 11 && line.compare(line.size() - 11, 11, "\t#include=\r") == 0,
                  "the log holds placeholder lines only");
  }
  return 0;
}
