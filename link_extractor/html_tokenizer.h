// The streaming HTML tokenizer of parn's modern mode: reads a page as one
// stream of bytes, fed in pieces of any size, and reports every link and
// every heading in document order.
//
//   - Tags may span pieces and lines; tag and attribute names match without
//     regard to case; attribute values may be double-quoted, single-quoted
//     or unquoted, in any order.
//   - Nothing is found in comments, in <script>, <style>, <textarea> and
//     <title>, or in <!DOCTYPE ...> and <?...>.
//   - Every <a> start tag with an href attribute is a link. Its text is the
//     character data up to its </a>, the next <a> or the end of the page:
//     inner tags dropped, character references kept as written, every run of
//     white space made one space, trimmed at both ends. When that is empty,
//     the alt of the first <img> inside it stands in; when that is empty
//     too, the URL does.
//   - The URL is the href value as written, trimmed of white space, with TAB,
//     CR and LF removed. A URL that begins with "#", once the bytes a list
//     line drops are gone (url_is_in_page()), gives no link.
//   - Every <h1> to <h6> is a heading, reported with its text (the same
//     rules) before the links inside it.
//
// Text, URLs and headings never hold a TAB, CR or LF, and each is cut at
// kFieldLimit bytes. The tokenizer takes nothing from the heap; its buffers
// are large, so it lives in static storage.
#ifndef LINK_EXTRACTOR_HTML_TOKENIZER_H_
#define LINK_EXTRACTOR_HTML_TOKENIZER_H_

#include <cstddef>
#include <string_view>

#include "text_stream/text_stream.h"

namespace parn {

// The most bytes a link text, URL or heading keeps.
constexpr std::size_t kFieldLimit = dos::kLineBufferSize - 1;

// Where the tokenizer reports what it finds: two functions and what they
// work on. (Plain functions, not virtual ones, keep the C++ runtime's type
// information, and the library that holds it, out of the program.)
struct LinkSink {
  void* context;
  void (*link)(void* context, std::string_view text, std::string_view url);
  void (*heading)(void* context, std::string_view text);
};

class HtmlTokenizer {
 public:
  // The tags that matter; every other is kOther.
  enum class Tag : unsigned char { kOther, kA, kImg, kHeading, kRawText };

  // Starts a page, reporting to `sink`, which must outlive the page.
  void begin(const LinkSink* sink);
  // Takes the next bytes of the page.
  void feed(std::string_view bytes);
  // Ends the page: an open link or heading is reported.
  void finish();

 private:
  enum class State : unsigned char {
    kData, kTagOpen, kEndTagOpen, kTagName, kBeforeAttributeName, kAttributeName,
    kAfterAttributeName, kBeforeAttributeValue, kDoubleQuoted, kSingleQuoted, kUnquoted,
    kAfterQuotedValue, kMarkupOpen, kMarkupDash, kComment, kBogus, kRawText,
  };

  // Text gathered by the white-space rules, cut at kFieldLimit.
  struct Text {
    char bytes[kFieldLimit];
    std::size_t length = 0;
    bool space_pending = false;

    void clear() { length = 0, space_pending = false; }
    void add(char byte);
    void add_all(std::string_view bytes);
    std::string_view view() const { return {bytes, length}; }
  };
  // An attribute value as written, cut at kFieldLimit.
  struct Value {
    char bytes[kFieldLimit];
    std::size_t length = 0;

    void add(char byte) {
      if (length < kFieldLimit) bytes[length++] = byte;
    }
    void add_all(const char* from, std::size_t count);
    std::string_view view() const { return {bytes, length}; }
  };

  void markup(const char*& p, const char* end);
  void step(State& state, char byte, const char*& p, const char* end);
  void data(const char*& p, const char* end);
  const char* tag_of_no_interest(const char* p, const char* end);
  const char* plain_link_start(const char* p, const char* end);
  const char* quick_tag(const char* p, const char* end);
  void text(const char* from, const char* to);
  void name_byte(char byte);
  void attribute_name_done();
  void value_byte(char byte);
  State emit_tag();  // returns the state that follows the tag
  void start_link();
  void end_link();
  void start_heading();
  void end_heading();
  void report_link(std::string_view text, std::string_view url);
  void flush_held();

  const LinkSink* sink_ = nullptr;
  State state_ = State::kData;

  // The tag being read.
  bool end_tag_ = false;
  Tag tag_ = Tag::kOther;
  char name_[8] = {};
  std::size_t name_length_ = 0;  // kept up to sizeof name_, counted beyond
  char attribute_[8] = {};
  std::size_t attribute_length_ = 0;
  Value* capture_ = nullptr;     // where the value being read goes, if anywhere
  bool href_seen_ = false;
  bool alt_seen_ = false;
  int comment_dashes_ = 0;

  // Raw text: the end tag that ends it, and how much of it has been matched.
  char raw_name_[9] = {};
  std::size_t raw_length_ = 0;
  std::size_t raw_matched_ = 0;

  // The open link: its href, its text and the alt of its first image.
  bool in_link_ = false;
  bool link_has_image_ = false;
  Value href_;
  Text link_text_;
  Value alt_;
  Text alt_text_;

  // The open heading, and the links found in it, held until its text is
  // known: each is its text's length, its text, its URL's length, its URL.
  bool in_heading_ = false;
  bool heading_reported_ = false;
  Text heading_text_;
  char held_[4 * kFieldLimit];
  std::size_t held_length_ = 0;
  Value url_;  // a URL cleaned for reporting
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_TOKENIZER_H_
