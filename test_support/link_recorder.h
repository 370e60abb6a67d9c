// A sink for parn's link collector that writes down what it hears, a line
// each: "H text" for a heading ("H2 text" with its rank, when asked), "L text
// | url" for a link, "D" and "/D" for a bookmark file's <dl> and </dl>.
#ifndef TEST_SUPPORT_LINK_RECORDER_H_
#define TEST_SUPPORT_LINK_RECORDER_H_

#include <string>
#include <string_view>

#include "link_extractor/html/link_sink.h"

namespace test_support {

struct LinkRecorder final : parn::LinkSink {
  std::string seen;
  bool ranks = false;

  void link(std::string_view text, std::string_view url) override {
    seen += "L " + std::string(text) + " | " + std::string(url) + "\n";
  }
  void heading(int rank, std::string_view text) override {
    seen += "H" + (ranks ? std::to_string(rank) : "") + " " + std::string(text) + "\n";
  }
  void list(bool ends) override { seen += ends ? "/D\n" : "D\n"; }
};

}  // namespace test_support

#endif  // TEST_SUPPORT_LINK_RECORDER_H_
