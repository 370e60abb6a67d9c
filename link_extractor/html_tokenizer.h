// The streaming HTML tokenizer of parn's modern mode: reads a page as one
// stream of text (UTF-8, or bytes whose fields its PageCharset converts),
// fed in pieces of any size, and reports every link and every heading in
// document order.
//
//   - Tags may span pieces and lines; tag and attribute names match without
//     regard to case; attribute values may be double-quoted, single-quoted
//     or unquoted, in any order.
//   - Nothing is found in comments, in <script>, <style>, <textarea> and
//     <title>, or in <!DOCTYPE ...> and <?...>.
//   - Every <a> start tag with an href attribute is a link. Its text is the
//     character data up to its </a>, the next <a> or the end of the page:
//     inner tags dropped, character references decoded (as HTML text,
//     character_references.h), every run of white space made one space,
//     trimmed at both ends. When that is empty, the alt of the first <img>
//     inside it stands in, then the link's aria-label, then its title, then
//     the URL.
//   - The URL is the href value with its references decoded, less the C0
//     controls and spaces around it and every TAB, CR and LF. A URL that
//     begins with "#" (url_is_in_page()), or is empty, gives no link. With
//     a base, the URL is resolved against it as a browser resolves it
//     (web_url.h), unless it stands alone (it has a scheme of its own),
//     and written with its "&" and "'" as references.
//   - The base is the page's address, if known, or the href of the first
//     <base> that has one, resolved against the page's address, when that
//     is a URL. A <base> after the first link is not looked at: the page is
//     read once, and its links go out as they come.
//   - Every <h1> to <h6> is a heading, reported with its text (the same
//     rules, less the text of the in-page links inside it: a permalink's
//     sign) before the links inside it.
//   - In a bookmark file, the titles stay as written: white space is kept
//     as it stands (a TAB, CR or LF as a space), an empty text stays empty, a heading keeps the text of
//     its in-page links, and an empty href gives a link. Its <dl> and </dl>
//     tags, which open and close the folders' lists, are reported too.
//
// Text, URLs and headings never hold a TAB, CR or LF, and each is cut at
// kFieldLimit bytes. The tokenizer takes nothing from the heap; its buffers
// are large, so it lives in static storage.
#ifndef LINK_EXTRACTOR_HTML_TOKENIZER_H_
#define LINK_EXTRACTOR_HTML_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link_extractor/character_references.h"
#include "link_extractor/web_url.h"
#include "text_stream/text_stream.h"

namespace parn {

// The most bytes a link text, URL or heading keeps.
constexpr std::size_t kFieldLimit = dos::kLineBufferSize - 1;

class PageCharset;

// Where the tokenizer reports what it finds: functions and what they work
// on. (Plain functions, not virtual ones, keep the C++ runtime's type
// information, and the library that holds it, out of the program.) A
// heading comes with its rank, 1 for <h1> to 6 for <h6>; `list`, which may
// be null, hears of a bookmark file's <dl> (`ends` false) and </dl> (true).
struct LinkSink {
  void* context;
  void (*link)(void* context, std::string_view text, std::string_view url);
  void (*heading)(void* context, int rank, std::string_view text);
  void (*list)(void* context, bool ends) = nullptr;
};

class HtmlTokenizer {
 public:
  // The tags that matter; every other is kOther.
  enum class Tag : unsigned char { kOther, kA, kImg, kHeading, kRawText, kBase, kList };

  // Starts a page, reporting to `sink`, with `base` (or null) the page's
  // address, and `charset` (or null: the page is UTF-8) converting the
  // fields that need it (page_charset.h); all must outlive the page. A
  // bookmark file's titles stay as written.
  void begin(const LinkSink* sink, const WebUrl* base = nullptr, bool bookmark_file = false,
             PageCharset* charset = nullptr);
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

  // Text gathered by the white-space rules, or as written when `as_written`
  // is set; cut at kFieldLimit.
  struct Text {
    char bytes[kFieldLimit];
    std::size_t length = 0;
    bool space_pending = false;
    bool as_written = false;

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
  void mark_tag_boundary(Text& text);
  void new_tag();
  void name_byte(char byte);
  void attribute_name_done();
  void value_byte(char byte);
  State emit_tag();  // returns the state that follows the tag
  void start_link();
  std::string_view in_utf8(std::string_view field, char* buffer);
  std::string_view url_of(std::string_view href);
  std::string_view link_url();
  std::string_view resolved_url(std::string_view url, bool plain);
  std::string_view page_text(std::string_view text, References kind, char* converted, char* decoded);
  std::string_view decoded_text(std::string_view text, References kind, char* converted, char* decoded);
  std::string_view fallback_text();
  // How the references of link texts and headings are read: a bookmark
  // file's are titles as written.
  References text_references() const { return bookmark_file_ ? References::kTextAsWritten : References::kText; }
  std::string_view attribute_text(const Value& value);
  void end_link();
  void take_base();
  void settle_base();
  void start_heading(int rank);
  void report_list(bool ends);
  std::string_view heading_text();
  void end_heading();
  void report_link(std::string_view text, std::string_view url);
  void flush_held();

  const LinkSink* sink_ = nullptr;
  PageCharset* charset_ = nullptr;
  State state_ = State::kData;
  bool bookmark_file_ = false;

  // The tag being read.
  bool end_tag_ = false;
  Tag tag_ = Tag::kOther;
  char name_[8] = {};
  std::size_t name_length_ = 0;  // kept up to sizeof name_, counted beyond
  char attribute_[16] = {};
  std::size_t attribute_length_ = 0;
  Value* capture_ = nullptr;     // where the value being read goes, if anywhere
  bool href_seen_ = false;
  bool alt_seen_ = false;
  bool aria_label_seen_ = false;
  bool title_seen_ = false;
  int comment_dashes_ = 0;
  // Where the text gathered last ended (at the start of the piece being fed,
  // when it ran to the end of the last one), and where that piece ended:
  // text from anywhere else comes after a tag, where a reference ends.
  const char* text_end_ = nullptr;
  const char* piece_end_ = nullptr;

  // Raw text: the end tag that ends it, and how much of it has been matched.
  char raw_name_[9] = {};
  std::size_t raw_length_ = 0;
  std::size_t raw_matched_ = 0;

  // The open link: its href, its text, the alt of its first image, its
  // aria-label and title; its URL as reported, and what it gives.
  bool in_link_ = false;
  bool link_has_image_ = false;
  bool link_gives_line_ = false;
  bool link_skips_heading_ = false;  // an in-page link: not in its heading's text
  Value href_;
  Text link_text_;
  Value alt_;
  Value aria_label_;
  Value title_;
  Text alt_text_;
  std::string_view url_;
  char converted_url_[kFieldLimit];
  Value decoded_url_;
  Value resolved_url_;
  Value escaped_url_;
  char converted_text_[kFieldLimit];
  char decoded_text_[kFieldLimit];

  // The base URLs: the page's address, the one links are resolved against,
  // and a <base>'s.
  const WebUrl* page_base_ = nullptr;
  const WebUrl* base_ = nullptr;
  bool base_settled_ = false;  // a <base> with an href, or a link, was found
  std::uint32_t tags_that_matter_ = 0;  // first letters, a bit each from "a"
  std::uint32_t end_tags_that_matter_ = 0;  // the same, for end tags
  Value base_href_;
  WebUrl document_base_;
  char document_base_bytes_[kFieldLimit];

  // The open heading, and the links found in it, held until its text is
  // known: each is its text's length, its text, its URL's length, its URL.
  bool in_heading_ = false;
  bool heading_reported_ = false;
  int rank_ = 0;          // the rank of the heading tag being read
  int heading_rank_ = 0;  // and of the open heading
  Text heading_text_;
  char converted_heading_[kFieldLimit];
  char decoded_heading_[kFieldLimit];
  char held_[4 * kFieldLimit];
  std::size_t held_length_ = 0;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_TOKENIZER_H_
