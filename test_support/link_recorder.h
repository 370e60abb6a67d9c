// A sink for parn's link collector that writes down what it hears, a line
// each: "H text" for a heading ("H2 text" with its rank, when asked), "L text
// | url" for a link, "D" and "/D" for a bookmark file's <dl> and </dl>.
#ifndef TEST_SUPPORT_LINK_RECORDER_H_
#define TEST_SUPPORT_LINK_RECORDER_H_

#include <string>
#include <string_view>

#include "link_extractor/html/link_collector.h"

namespace test_support {

struct LinkRecorder {
  std::string seen;
  bool ranks = false;

  parn::LinkSink sink() { return {this, link, heading, list}; }

  static void link(void* self, std::string_view text, std::string_view url) {
    static_cast<LinkRecorder*>(self)->seen += "L " + std::string(text) + " | " + std::string(url) + "\n";
  }
  static void heading(void* self, int rank, std::string_view text) {
    LinkRecorder& recorder = *static_cast<LinkRecorder*>(self);
    recorder.seen += "H" + (recorder.ranks ? std::to_string(rank) : "") + " " + std::string(text) + "\n";
  }
  static void list(void* self, bool ends) { static_cast<LinkRecorder*>(self)->seen += ends ? "/D\n" : "D\n"; }
};

}  // namespace test_support

#endif  // TEST_SUPPORT_LINK_RECORDER_H_
