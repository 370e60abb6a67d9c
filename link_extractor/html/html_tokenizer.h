// The streaming HTML tokenizer of parn's modern mode: reads a page as one
// stream of text (UTF-8, or bytes whose fields a PageCharset converts),
// fed in pieces of any size, and hands the tags that matter, and the
// character data inside links and headings, to its link collector
// (link_collector.h), which reports every link and every heading in
// document order.
//
//   - Tags may span pieces and lines; tag and attribute names match without
//     regard to case; attribute values may be double-quoted, single-quoted
//     or unquoted, in any order.
//   - Nothing is found in comments, in <script>, <style>, <textarea> and
//     <title>, or in <!DOCTYPE ...> and <?...>.
//   - Every <a> start tag with an href attribute starts a link, which ends
//     at its </a>, the next <a> or the end of the page; the first <img>
//     inside it gives its alt. Every <h1> to <h6> is a heading, up to its
//     end tag or the next heading. The first of two attributes of a name
//     counts.
//   - The first <base> with an href, before the first link, gives the base;
//     in a bookmark file, <dl> and </dl> open and close folders' lists,
//     and the attributes a URL list keeps of its <a> and headings, its
//     <hr>, <dd> and <dt>, and its <title>'s text are read too: such a
//     file, which is small, is read through the states alone.
//
// The tokenizer takes nothing from the heap; its buffers are large, so it
// lives in static storage.
#ifndef LINK_EXTRACTOR_HTML_HTML_TOKENIZER_H_
#define LINK_EXTRACTOR_HTML_HTML_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link_extractor/html/link_collector.h"
#include "link_extractor/html/tag_bits.h"
#include "link_extractor/html/web_url.h"
#include "util/vector_build.h"

namespace parn {

class PageCharset;

class HtmlTokenizer {
 public:
  // The tags that matter; every other is kOther.
  enum class Tag : unsigned char {
    kOther, kA, kImg, kHeading, kRawText, kBase, kList,
    kSeparator, kDescription, kTerm,  // <hr>, <dd>, <dt>: in a bookmark file only
  };

  // Starts a page of `format` (read by its rules_for()), reporting to
  // `sink`, with `base` (or null) the page's address, and `charset` (or
  // null: the page is UTF-8) converting the fields that need it
  // (page_charset.h); all must outlive the page.
  void begin(LinkSink* sink, const WebUrl* base = nullptr, PageFormat format = PageFormat::kHtml,
             PageCharset* charset = nullptr);
  // Takes the next bytes of the page.
  void feed(std::string_view bytes);
  // Ends the page: an open link or heading is reported.
  void finish();
  // Whether the tags that need no states are read in one go (the default)
  // or, as every other tag, a byte at a time through the states, which
  // reports the same: tests hold the one to the other.
  void use_quick_paths(bool on) {
    quick_paths_ = on;
    quick_ = quick_paths_ && !bookmark_file_;
  }
  // Which build of the quick path that passes over text and tags of no
  // interest 64 bytes at a time the tokenizer runs: the widest the
  // processor runs (the default), or the one a test names. False, and
  // nothing changed, when the processor cannot run it.
  bool pass_over_with(util::VectorBuild which);

 private:
  enum class State : unsigned char {
    kData, kTagOpen, kEndTagOpen, kTagName, kBeforeAttributeName, kAttributeName,
    kAfterAttributeName, kBeforeAttributeValue, kDoubleQuoted, kSingleQuoted, kUnquoted,
    kAfterQuotedValue, kMarkupOpen, kMarkupDash, kComment, kBogus, kRawText,
  };

  void markup(const char*& p, const char* end);
  void step(State& state, char byte, const char*& p, const char* end);
  void data(const char*& p, const char* end);
  // What a "<" in character data begins, outside links and headings: text,
  // a tag of no interest, or one that may matter; or, by the byte after it
  // alone, an end tag, or a tag that its name tells.
  enum class Opening : unsigned char { kText, kTag, kMayMatter, kEndTag, kByName };

  bool may_matter(const char* name, const char* end, bool end_tag) const;
  const char* tag_of_no_interest(const char* p, const char* end) const;
  Opening opening_at(const char* at, const char* end) const;
  Opening by_name(const char* at, const char* end) const;
  template <TagBits (*kTagBits)(const char*)>
  const char* next_tag_that_may_matter(const char* p, const char* end) const;
  const char* next_tag_plain(const char* p, const char* end) const;
  const char* next_tag_sse2(const char* p, const char* end) const;
#if defined(UTIL_HAS_AVX2)
  __attribute__((target("avx2"))) const char* next_tag_avx2(const char* p, const char* end) const;
#endif
  const char* attributes_end(const char* q, const char* end) const;
  const char* plain_link_tag(const char* p, const char* end, std::string_view* href) const;
  const char* whole_plain_link(const char* close, const char* end, std::string_view href);
  const char* plain_link_start(const char* p, const char* end);
  const char* whole_plain_heading(const char* text, const char* end);
  const char* after_whole(const char* text_end, std::size_t length);
  const char* quick_tag(const char* p, const char* end);
  void text(const char* from, const char* to);
  void new_tag();
  void name_byte(char byte);
  void attribute_name_done();
  void value_byte(char byte);
  State emit_tag();  // returns the state that follows the tag
  void end_bookmark_value();
  void add_title_text(const char* from, const char* to);
  void end_title();
  void settle_base();
  void tags_that_matter(std::uint32_t starts, std::uint32_t ends);

  using PassOver = const char* (HtmlTokenizer::*)(const char* p, const char* end) const;
  PassOver builds(util::VectorBuild which) const;

  LinkCollector collector_;
  bool quick_paths_ = true;
  bool bookmark_file_ = false;
  bool quick_ = true;  // the quick paths run: asked for, and no bookmark file
  PassOver pass_over_ = builds(util::VectorBuild::kWidest);
  State state_ = State::kData;

  // The tag being read.
  bool end_tag_ = false;
  Tag tag_ = Tag::kOther;
  int rank_ = 0;  // a heading's
  char name_[8] = {};
  std::size_t name_length_ = 0;  // kept up to sizeof name_, counted beyond
  char attribute_[32] = {};
  std::size_t attribute_length_ = 0;
  AttributeValue* capture_ = nullptr;  // where the value being read goes, if anywhere
  bool href_seen_ = false;
  bool alt_seen_ = false;
  bool aria_label_seen_ = false;
  bool title_seen_ = false;
  int comment_dashes_ = 0;
  // The values the collector takes: a link's, kept until the next <a>
  // begins, which ends the link first; the alt of its first image; a
  // <base>'s href.
  AttributeValue href_;
  AttributeValue aria_label_;
  AttributeValue title_;
  AttributeValue alt_;
  AttributeValue base_href_;
  // In a bookmark file, the attributes of the last <a> and heading that a
  // URL list keeps, and the one whose value is being read (-1 for none).
  BookmarkAttributes link_attributes_;
  BookmarkAttributes heading_attributes_;
  BookmarkAttributes* attributes_ = nullptr;  // the tag's, if it keeps any
  int value_index_ = -1;
  // The text of a bookmark file's <title>, cut at its size.
  char title_text_[1024] = {};
  std::size_t title_length_ = 0;
  bool in_title_ = false;
  // Where the text gathered last ended (at the start of the piece being fed,
  // when it ran to the end of the last one), and where that piece ended:
  // text from anywhere else comes after a tag, where a reference ends.
  const char* text_end_ = nullptr;
  const char* piece_end_ = nullptr;
  // The first letters of the start and end tags that matter, a bit each
  // from "a".
  std::uint32_t tags_that_matter_ = 0;
  std::uint32_t end_tags_that_matter_ = 0;
  // What the byte after a "<", and after a "</", says (opening_at()).
  Opening after_open_[256] = {};
  Opening after_end_open_[256] = {};

  // Raw text: the end tag that ends it, and how much of it has been matched.
  char raw_name_[9] = {};
  std::size_t raw_length_ = 0;
  std::size_t raw_matched_ = 0;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_HTML_TOKENIZER_H_
