// What parn -m makes of the links and headings of a page, from the tag
// events its tokenizer reads (html_tokenizer.h), and reports in document
// order:
//
//   - A link's text is the character data up to its end, character
//     references decoded (as HTML text, character_references.h), every run
//     of white space made one space, trimmed at both ends. When that is
//     empty, the alt of the first image inside it stands in, then the link's
//     aria-label, then its title, then the URL.
//   - Its URL is the href with its references decoded, less the C0 controls
//     and spaces around it and every TAB, CR and LF. A URL that begins with
//     "#" (url_is_in_page()), or is empty, gives no link. With a base, the
//     URL is resolved against it as a browser resolves it (web_url.h),
//     unless it stands alone (it has a scheme of its own), and written with
//     its "&" and "'" as references. In a page whose charset is not UTF-8,
//     the query of a URL with a scheme (its own or the base's) is written as
//     a browser sends it, in that charset (with_query_in()).
//   - The base is the page's address, if known, or the href of the first
//     <base> that has one, resolved against the page's address, when that is
//     a URL. A <base> after the first link is not looked at: the page is
//     read once, and its links go out as they come.
//   - A heading is reported with its text (the same rules) before the links
//     inside it, which are held until its text is known. The text of an
//     in-page link inside it is left out where it holds no letter or digit
//     (is_sign()): a permalink's "¶", "#" or "§", an arrow, an emoji; the
//     title that mdBook, haddock, Sphinx or texi2html make a link to the
//     heading itself or to the contents stays.
//   - In a bookmark file, the titles stay as written: white space is kept
//     as it stands (a TAB, CR or LF as a space), an empty text stays empty,
//     a heading keeps the text of its in-page links, and an empty href gives
//     a link (to the base, when there is one, as a browser opens it). Its
//     <dl> and </dl> tags, which open and close the folders' lists, are
//     reported too; and to a sink that keeps_bookmark_parts(), the
//     attributes of its links and headings that a URL list keeps
//     (url_list/attributes.h), each value with its references decoded and
//     written again as a bookmark file writes them, and left out unless it
//     is inert there; its <hr> separators; the text of each <dd> (white
//     space made one space, up to the next tag that begins an entry); and
//     its <title>.
//
// Text, URLs and headings never hold a TAB, CR or LF, and each is cut at
// kFieldLimit bytes. The collector takes nothing from the heap; its buffers
// are large, so it lives in static storage.
#ifndef LINK_EXTRACTOR_HTML_LINK_COLLECTOR_H_
#define LINK_EXTRACTOR_HTML_LINK_COLLECTOR_H_

#include <cstddef>
#include <cstring>
#include <string_view>

#include "link_extractor/html/character_references.h"
#include "link_extractor/html/link_sink.h"
#include "link_extractor/html/page_sniff.h"
#include "link_extractor/html/web_url.h"
#include "text_stream/text_stream.h"
#include "url_list/attributes.h"

namespace parn {

// The most bytes a link text, URL or heading keeps.
constexpr std::size_t kFieldLimit = dos::kLineBufferSize - 1;

class PageCharset;

// True when `text`, a decoded text in UTF-8, holds no letter or digit: no
// ASCII letter or digit, and no character outside the blocks of
// punctuation, symbols, arrows, dingbats, emoji, combining marks and format
// characters (which stand in for Unicode's letters and numbers: a sign has
// none of them); the references of markup it keeps ("&amp;"...) are signs.
bool is_sign(std::string_view text);

// How the pages of a format are read.
struct ReadingRules {
  // Link texts and headings are titles as written (a bookmark file's, above).
  bool titles_as_written;
  // <dl> and </dl> open and close the folders' lists, and are reported.
  bool lists_are_folders;
};

constexpr ReadingRules rules_for(PageFormat format) {
  switch (format) {
    case PageFormat::kBookmarkFile:
      return {.titles_as_written = true, .lists_are_folders = true};
    case PageFormat::kHtml:
      break;
  }
  return {.titles_as_written = false, .lists_are_folders = false};
}


// An attribute value as written, cut at kFieldLimit.
struct AttributeValue {
  char bytes[kFieldLimit];
  std::size_t length = 0;

  void add(char byte) {
    if (length < kFieldLimit) bytes[length++] = byte;
  }
  void add_all(const char* from, std::size_t count) {
    if (count > kFieldLimit - length) count = kFieldLimit - length;
    std::memcpy(bytes + length, from, count);
    length += count;
  }
  std::string_view view() const { return {bytes, length}; }
};

// The attributes of a bookmark file's <a> or heading that a URL list
// keeps, as written in the tag, the first of each name; each value a
// stretch of `values`, and whole unless the room ran out in it.
struct BookmarkAttributes {
  AttributeValue values;
  std::size_t at[url_list::kAttributeCount] = {};
  std::size_t length[url_list::kAttributeCount] = {};
  bool seen[url_list::kAttributeCount] = {};
  bool whole[url_list::kAttributeCount] = {};

  void clear() {
    values.length = 0;
    for (bool& one : seen) one = false;
  }
  std::string_view value(int index) const { return {values.bytes + at[index], length[index]}; }
};

class LinkCollector {
 public:
  // Starts a page of `format`, reporting to `sink`, with `base` (or null)
  // the page's address, and `charset` (or null: the page is UTF-8)
  // converting the fields that need it (page_charset.h); all must outlive
  // the page.
  void begin(LinkSink* sink, const WebUrl* base, PageFormat format, PageCharset* charset);

  // True inside a link or a heading, where character data is gathered.
  bool gathering() const { return in_link_ | in_heading_ | in_description_; }
  bool in_link() const { return in_link_; }
  // True in a link before its first image, whose alt may stand for the
  // link's text.
  bool wants_alt() const { return in_link_ && !link_has_image_; }
  // True once a <base> with an href, or a link, has been met: no later
  // <base> changes the base.
  bool base_settled() const { return base_settled_; }

  // Character data of the page; `after_tag` when a tag stands between it
  // and what was gathered before.
  void text(std::string_view bytes, bool after_tag);
  // The start tag of a link with an href: its href, aria-label and title as
  // written, which must stay as they are until the link ends. An open link
  // must have been ended first.
  // In a bookmark file, `attributes` (or null) are the tag's, which must
  // stay as they are until the link ends too.
  void start_link(const AttributeValue& href, const AttributeValue& aria_label,
                  const AttributeValue& title, const BookmarkAttributes* attributes = nullptr);
  // A whole link, `<a href=...>text</a>`, that the tokenizer read in one
  // go, with no link or heading open: what start_link(), text() and
  // end_link() do for it, when its href and text need no more than a copy
  // (no reference, no byte that is not ASCII, no white space to collapse)
  // and no base resolves the href. Returns false, having done nothing, for
  // any other, which goes the long way.
  bool plain_link(std::string_view href, std::string_view text);
  // A whole heading, `<hN>text</hN>`, read in one go, with no link or
  // heading open: what start_heading(), text() and end_heading() do for
  // it, when its text needs no more than a copy. Returns false, having done
  // nothing, for any other.
  bool plain_heading(int rank, std::string_view text);
  // An image inside the open link, with its alt as written (the same).
  void image(const AttributeValue& alt);
  // The end of the open link, if any: </a>, the next <a> or the page's end.
  void end_link();
  // A <base> with an href: the first, before the first link, gives the base.
  void base(const AttributeValue& href);
  // A heading's start tag (which ends an open heading) and its end.
  void start_heading(int rank, const BookmarkAttributes* attributes = nullptr);
  void end_heading();
  // A bookmark file's <hr>, <dd> and <title>'s text; nothing in any other
  // page, nor inside a link or a heading. A description ends at the next
  // tag that begins an entry or a list (end_description()), or the page's
  // end.
  void separator();
  void start_description();
  void end_description();
  void document_title(std::string_view text);
  // A bookmark file's <dl> or </dl>; nothing in any other page.
  void list(bool ends);
  // The end of the page: an open link and heading are reported.
  void finish();

 private:
  static bool plain_text(std::string_view text);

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

  void mark_tag_boundary(Text& text);
  // `decides` false: the field decides nothing of an undecided page's
  // charset (kept_part_text()).
  std::string_view in_utf8(std::string_view field, char* buffer, bool decides = true);
  // A text that only a sink keeping bookmark parts hears (the document's
  // title, a description), as page_text() gives it, deciding nothing of an
  // undecided page's charset: the fields both kinds of sink hear decide it,
  // so a tree and a flat list read the page alike.
  std::string_view kept_part_text(std::string_view text);
  std::string_view url_of(std::string_view href);
  std::string_view link_url(std::string_view href);
  std::string_view resolved_url(std::string_view url, bool plain);
  std::string_view page_text(std::string_view text, References kind, char* converted, char* decoded,
                             bool decides = true);
  std::string_view decoded_text(std::string_view text, References kind, char* converted, char* decoded,
                                bool decides = true);
  std::string_view fallback_text();
  std::string_view attribute_text(const AttributeValue* value);
  // How the references of link texts and headings are read: a bookmark
  // file's are titles as written.
  References text_references() const { return rules_.titles_as_written ? References::kTextAsWritten : References::kText; }
  void settle_base();
  std::string_view heading_text();
  void leave_out_sign();
  void report_link(std::string_view text, std::string_view url);
  void flush_held();
  std::string_view attribute_field(const BookmarkAttributes* attributes, url_list::Holder holder);

  LinkSink* sink_ = nullptr;
  // In a bookmark file, for a sink that keeps them: what it holds beside
  // links and headings is reported.
  bool bookmark_parts_ = false;
  PageCharset* charset_ = nullptr;
  ReadingRules rules_ = rules_for(PageFormat::kHtml);

  // The open link: its text, the values its fallbacks come from (null for
  // an image not met); its URL as reported, and what it gives.
  bool in_link_ = false;
  bool link_has_image_ = false;
  bool link_gives_line_ = false;
  // An in-page link in the open heading, whose text leaves the heading's
  // if it is a sign: the heading's text as it was when the link began.
  bool link_may_be_sign_ = false;
  std::size_t heading_length_before_link_ = 0;
  bool heading_space_before_link_ = false;
  Text link_text_;
  const AttributeValue* alt_ = nullptr;
  const AttributeValue* aria_label_ = nullptr;
  const AttributeValue* title_ = nullptr;
  Text alt_text_;
  std::string_view url_;
  char converted_url_[kFieldLimit];
  AttributeValue decoded_url_;
  AttributeValue resolved_url_;
  AttributeValue query_url_;
  AttributeValue escaped_url_;
  char converted_text_[kFieldLimit];
  char decoded_text_[kFieldLimit];

  // The base URLs: the page's address, the one links are resolved against,
  // and a <base>'s.
  const WebUrl* page_base_ = nullptr;
  const WebUrl* base_ = nullptr;
  bool base_settled_ = false;
  WebUrl document_base_;
  char document_base_bytes_[kFieldLimit];

  // The attributes of the open link and heading, null when none; the third
  // field made of them.
  const BookmarkAttributes* link_attributes_ = nullptr;
  const BookmarkAttributes* heading_attributes_ = nullptr;
  char converted_value_[kFieldLimit];
  char decoded_value_[kFieldLimit];
  AttributeValue field_;

  // The open description.
  bool in_description_ = false;
  Text description_text_;

  // The open heading, and the links found in it, held until its text is
  // known: each is its text's length, its text, its URL's length, its URL.
  bool in_heading_ = false;
  bool heading_reported_ = false;
  int heading_rank_ = 0;
  Text heading_text_;
  char converted_heading_[kFieldLimit];
  char decoded_heading_[kFieldLimit];
  char held_[4 * kFieldLimit];
  std::size_t held_length_ = 0;
};

// The text() of every piece of character data: most of the page's bytes in
// links and headings pass here.
[[gnu::always_inline]] inline void LinkCollector::text(std::string_view bytes, bool after_tag) {
  if (after_tag) {
    if (in_link_ && link_text_.length > 0) mark_tag_boundary(link_text_);
    if (in_heading_ && heading_text_.length > 0) mark_tag_boundary(heading_text_);
  }
  if (in_link_) link_text_.add_all(bytes);
  if (in_heading_) heading_text_.add_all(bytes);
  if (in_description_) description_text_.add_all(bytes);
}

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_LINK_COLLECTOR_H_
