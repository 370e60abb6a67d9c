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

  // What else a bookmark file holds, told only to a sink that
  // keeps_bookmark_parts(); the others hear its bookmarks as links, its
  // folders' headings as headings, and nothing of the rest. `attributes`
  // is a list line's third field (url_list/attributes.h), "" when there is
  // none.
  virtual void bookmark(std::string_view, std::string_view, std::string_view) {}
  virtual void folder_heading(int, std::string_view, std::string_view) {}
  // An <hr>.
  virtual void separator() {}
  // The text of a <dd>, which describes what stands before it.
  virtual void description(std::string_view) {}
  // The text of the file's <title>.
  virtual void document_title(std::string_view) {}
  bool keeps_bookmark_parts() const { return keeps_bookmark_parts_; }

 protected:
  explicit LinkSink(bool keeps_bookmark_parts = false) : keeps_bookmark_parts_(keeps_bookmark_parts) {}
  ~LinkSink() = default;

 private:
  bool keeps_bookmark_parts_;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_LINK_SINK_H_
