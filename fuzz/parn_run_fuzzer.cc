// One whole run of parn over a fuzzed page, with the heading log. The run
// succeeds, leaves no file open, and its list and log are, byte for byte,
// what scanning every piece of the byte model's reading gives: passing over
// lines a block at a time changes nothing. With -m, the list and log are
// what the tokenizer gives on the pieces' texts, joined.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link_extractor/html_scanner.h"
#include "link_extractor/html_tokenizer.h"
#include "link_extractor/parn.h"
#include "test_support/text_model.h"
#include "text_stream/text_stream.h"

namespace {

// The list and log that reading `page` one piece at a time gives.
void expected_lists(const std::string& page, std::string* list, std::string* log) {
  std::vector<std::string> pieces = test_support::model_pieces(page, dos::kLineBufferSize);
  pieces.pop_back();  // how the reading ended
  for (const std::string& piece : pieces) {
    const std::string_view line_text(piece.c_str());  // a NUL ends the text
    std::string_view url;
    std::string_view text;
    if (parn::scan_anchor(line_text, &url, &text) == 0) {
      *list += std::string(text) + "\t" + std::string(url) + "\r\n";
    } else if (parn::scan_heading(line_text, &text) == 0) {
      const std::string line = std::string(text) + "\t#include=\r\n";
      *list += line;
      *log += line;
    }
  }
}

struct Lists {
  std::string* list;
  std::string* log;
};

void add_link(void* lists, std::string_view text, std::string_view url) {
  *static_cast<Lists*>(lists)->list += std::string(text) + "\t" + std::string(url) + "\r\n";
}

void add_heading(void* lists, std::string_view text) {
  const std::string line = std::string(text) + "\t#include=\r\n";
  *static_cast<Lists*>(lists)->list += line;
  *static_cast<Lists*>(lists)->log += line;
}

parn::HtmlTokenizer tokenizer;

// The list and log that the tokenizer gives on the texts of the byte
// model's pieces, joined.
void expected_modern_lists(const std::string& page, std::string* list, std::string* log) {
  std::vector<std::string> pieces = test_support::model_pieces(page, dos::kLineBufferSize);
  pieces.pop_back();  // how the reading ended
  Lists lists{list, log};
  const parn::LinkSink sink{&lists, add_link, add_heading};
  tokenizer.begin(&sink);
  for (const std::string& piece : pieces) tokenizer.feed(std::string_view(piece.c_str()));
  tokenizer.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ScratchDirectory scratch;
  const std::string page(reinterpret_cast<const char*>(data), size);
  fuzz::write_file("page.htm", page);
  const char* argv[] = {"parn", "page.htm", "out.txt", "-l", "h.log"};
  const int status = parn::run(5, argv);
  dos::flush(dos::messages());
  fuzz::require(status == parn::kExitSuccess, "the run succeeds");
  fuzz::require(dos::open_stream_count() == 0, "no file stays open");

  std::string list;
  std::string log;
  expected_lists(page, &list, &log);
  fuzz::require(list == fuzz::read_file("out.txt"), "the list is the line-by-line list");
  fuzz::require(log == fuzz::read_file("h.log"), "the log is the line-by-line log");

  // The modern mode reads the texts of the same lines, joined, as one page.
  const char* modern_argv[] = {"parn", "page.htm", "out.txt", "-m", "-l", "h.log"};
  fuzz::require(parn::run(6, modern_argv) == parn::kExitSuccess, "the modern run succeeds");
  dos::flush(dos::messages());
  std::string modern_list;
  std::string modern_log;
  expected_modern_lists(page, &modern_list, &modern_log);
  fuzz::require(modern_list == fuzz::read_file("out.txt"), "-m lists the joined texts' links");
  fuzz::require(modern_log == fuzz::read_file("h.log"), "-m logs the joined texts' headings");
  return 0;
}
