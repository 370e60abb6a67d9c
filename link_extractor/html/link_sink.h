// Where the links and headings of a page are reported, in document order
// (link_collector.h says what each holds). An interface with a protected,
// non-virtual destructor: no object is deleted through it, so it needs
// nothing of the C++ runtime.
#ifndef LINK_EXTRACTOR_HTML_LINK_SINK_H_
#define LINK_EXTRACTOR_HTML_LINK_SINK_H_

#include <string_view>

namespace parn {

class LinkSink {
 public:
  virtual void link(std::string_view text, std::string_view url) = 0;
  // A heading, with its rank: 1 for <h1> to 6 for <h6>.
  virtual void heading(int rank, std::string_view text) = 0;
  // A bookmark file's <dl> (`ends` false) and </dl> (true); a sink that
  // makes no folders hears nothing of them.
  virtual void list(bool ends) { static_cast<void>(ends); }

  // What else a bookmark file holds, for a sink that keeps it; the others
  // hear a bookmark as a link, a folder's heading as a heading, and nothing
  // of the rest. `attributes` is a list line's third field
  // (url_list/attributes.h), "" when there is none.
  virtual void bookmark(std::string_view text, std::string_view url, std::string_view attributes) {
    static_cast<void>(attributes);
    link(text, url);
  }
  virtual void folder_heading(int rank, std::string_view text, std::string_view attributes) {
    static_cast<void>(attributes);
    heading(rank, text);
  }
  // An <hr>.
  virtual void separator() {}
  // The text of a <dd>, which describes what stands before it.
  virtual void description(std::string_view text) { static_cast<void>(text); }
  // The text of the file's <title>.
  virtual void document_title(std::string_view text) { static_cast<void>(text); }

 protected:
  ~LinkSink() = default;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_LINK_SINK_H_
