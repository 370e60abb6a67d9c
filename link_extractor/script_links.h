// Links that run a script when they are followed: a URL whose scheme, as a
// browser reads it from the list line's field in sorv's document, is
// "javascript:", "vbscript:" or "data:". A browser decodes the field's
// character references ("&#9;", "&colon;"), then strips the C0 controls and
// spaces before the URL and every TAB, LF and CR in it, and compares the
// scheme in either case of ASCII: " JaVa&#9;Script:go()" is one.
//
// In parn -m such a link of a page that is no bookmark file gives no line (a
// bookmark file is the user's own, and its bookmarklets stay); the line mode
// writes them as it always has. Both say how many there were.
#ifndef LINK_EXTRACTOR_SCRIPT_LINKS_H_
#define LINK_EXTRACTOR_SCRIPT_LINKS_H_

#include <string_view>

#include "link_extractor/html/link_sink.h"

namespace parn {

// True when `url`, a list line's field, is a link that runs a script.
bool runs_script(std::string_view url);

// True unless `url` surely runs no script, by its first byte alone: the
// quick look that leaves runs_script() the few that may.
constexpr bool may_run_script(std::string_view url) {
  if (url.empty()) return false;
  const auto first = static_cast<unsigned char>(url.front());
  if (first <= ' ' || first == '&') return true;
  const unsigned char letter = first | 0x20;
  return letter == 'j' || letter == 'v' || letter == 'd';
}

// A page's links less those that run a script, which it counts, passed on
// to `next` with its headings and lists.
class WithoutScriptLinks final : public LinkSink {
 public:
  explicit WithoutScriptLinks(LinkSink* next) : next_(next) {}
  void link(std::string_view text, std::string_view url) override {
    if (may_run_script(url) && runs_script(url)) {
      ++left_out_;
      return;
    }
    next_->link(text, url);
  }
  void heading(int rank, std::string_view text) override { next_->heading(rank, text); }
  void list(bool ends) override { next_->list(ends); }
  long left_out() const { return left_out_; }

 private:
  LinkSink* next_;
  long left_out_ = 0;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_SCRIPT_LINKS_H_
