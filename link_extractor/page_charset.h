// The charset of a page, found as a browser finds it for a file, and the
// page's text handed on in UTF-8:
//   - a byte order mark decides first (UTF-8; UTF-16 cannot be read through
//     the text streams, which drop CR bytes and end a line's text at a NUL);
//   - then a <meta charset> or <meta http-equiv="Content-Type"
//     content="...charset=..."> in the first kPrescanLength bytes, found
//     by HTML's prescan, its label read by the Encoding standard's table
//     (iso-8859-1 and us-ascii are windows-1252, euc-kr is code page 949,
//     a UTF-16 label is UTF-8);
//   - else the first bytes that are not ASCII in what the page gives the
//     list (a link's text or URL, a heading, an alt, a title...): UTF-8
//     when they are a character of it, windows-1252 when not. Until then
//     the page's bytes reach the tokenizer as they are, and each field
//     that holds such a byte comes back through field(). (No byte but
//     those of fields reaches the list, and no markup byte is one of them,
//     so no page needs a look at every byte.)
// A declared charset that is not known, or that iconv cannot convert, is
// read as windows-1252, said once on the warnings stream. The C library's
// iconv converts every charset but UTF-8 (iconv_open once a run, only for
// such a page), a declared one before the tokenizer reads it; bytes that
// are no character become U+FFFD there, or, in UTF-8 pages, in the list
// line (list_lines.h).
#ifndef LINK_EXTRACTOR_PAGE_CHARSET_H_
#define LINK_EXTRACTOR_PAGE_CHARSET_H_

#include <iconv.h>

#include <cstddef>
#include <string_view>

#include "link_extractor/html_tokenizer.h"

namespace parn {

// The bytes HTML's prescan looks at for a <meta> that names the charset.
constexpr std::size_t kPrescanLength = 1024;

class PageCharset {
 public:
  // How the page's bytes reach the tokenizer.
  enum class Kind : unsigned char {
    kUtf8,                  // as they are
    kFirstHigh,             // as they are, its fields deciding (above)
    kFieldsInWindows1252,   // as they are, each field converted
    kConverted,             // through iconv
    kNothing,               // the replacement encoding: a page of one U+FFFD
    kUtf16,                 // not at all
  };

  // Finds the charset from the page's first bytes, `head` (all of them when
  // the page is shorter than kPrescanLength), and says an unknown
  // declared charset on the warnings stream. Call begin() next.
  void find(std::string_view head);
  Kind kind() const { return kind_; }
  // The bytes of the byte order mark at the head, which are not fed.
  std::size_t mark_length() const { return skip_; }
  // True when the page is a bookmark file ("<!DOCTYPE
  // NETSCAPE-Bookmark-file-1>" first).
  bool bookmark_file() const { return bookmark_file_; }

  // Hands the page on to `tokenizer`, which has begun it: each stretch of
  // its bytes in order, from the head after its byte order mark; finish()
  // finishes the tokenizer too.
  void begin(HtmlTokenizer* tokenizer);
  void feed(std::string_view bytes) {
    if (kind_ <= Kind::kFieldsInWindows1252) return tokenizer_->feed(bytes);
    convert_and_feed(bytes);
  }
  void finish();

  // True while a field that holds a byte that is not ASCII must come back
  // through field().
  bool converts_fields() const { return kind_ == Kind::kFirstHigh || kind_ == Kind::kFieldsInWindows1252; }
  // The field in UTF-8, in `out` (room for `room` bytes) unless it is UTF-8
  // already; the first such field decides the page's charset.
  std::string_view field(std::string_view bytes, char* out, std::size_t room);

 private:
  void convert_and_feed(std::string_view bytes);
  void convert(std::string_view bytes);
  bool iconv_into(const char*& from, std::size_t& left, char* out, std::size_t room, std::size_t* length);
  void run_iconv(const char*& from, std::size_t& left);
  void put_replacement();
  void flush();
  bool open(const char* name);

  Kind kind_ = Kind::kUtf8;
  bool bookmark_file_ = false;
  std::size_t skip_ = 0;
  const char* iconv_name_ = nullptr;
  iconv_t iconv_ = nullptr;            // the iconv descriptor, when open
  bool windows_1252_ = false;          // converted by our own table instead
  HtmlTokenizer* tokenizer_ = nullptr;

  // The start of a character cut at the end of the last stretch.
  char carry_[16];
  std::size_t carry_length_ = 0;

  // Converted text waiting for the tokenizer.
  char converted_[64 * 1024];
  std::size_t converted_length_ = 0;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_PAGE_CHARSET_H_
