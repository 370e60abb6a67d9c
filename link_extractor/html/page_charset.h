// The page's text in UTF-8, from its bytes in the charset its head names
// (page_sniff.h): bytes in, UTF-8 out, a stretch at a time.
//   - A UTF-8 page, and one whose charset is undecided, passes through as
//     it is. In an undecided page each field that holds a byte that is not
//     ASCII (a link's text or URL, a heading, an alt, a title...) comes
//     back through field(), and the first such byte decides: UTF-8 when it
//     begins a character of it, windows-1252 when not. (No byte but those
//     of fields reaches the list, and no markup byte is one of them, so no
//     page needs a look at every byte.)
//   - A page of a declared charset is converted by the Encoding standard's
//     decoder of it (encoding/encoding.h), with U+FFFD where that decoder
//     puts one; in UTF-8 pages the list line makes bytes that are no
//     character U+FFFD (list_lines.h).
//   - The replacement encoding's page gives no text.
#ifndef LINK_EXTRACTOR_HTML_PAGE_CHARSET_H_
#define LINK_EXTRACTOR_HTML_PAGE_CHARSET_H_

#include <cstddef>
#include <string_view>

#include "link_extractor/html/page_sniff.h"

namespace parn {

// Where converted text goes, a stretch at a time.
class TextOutput {
 public:
  virtual void put(std::string_view text) = 0;

 protected:
  ~TextOutput() = default;
};

class PageCharset {
 public:
  // Starts the page that `page` tells of.
  void begin(const PageSniff& page);
  // True when the page's bytes are its text as they are: give them on
  // rather than to convert().
  bool passes_through() const { return kind_ <= Kind::kFieldsInWindows1252; }
  // Converts the next stretch of the page's bytes, handing the text to
  // `out`; a character cut at its end is finished by the next stretch.
  void convert(std::string_view bytes, TextOutput* out);
  // The end of the page: a character it cuts is U+FFFD, handed to `out`.
  void finish(TextOutput* out);
  // The charset of the page's text before it became UTF-8, once known:
  // what a URL's query is encoded in (UTF-8 while the page is undecided).
  encoding::Encoding charset() const { return charset_; }

  // True while a field that holds a byte that is not ASCII must come back
  // through field().
  bool converts_fields() const { return kind_ == Kind::kFirstHigh || kind_ == Kind::kFieldsInWindows1252; }
  // The field in UTF-8, in `out` (room for `room` bytes) unless it is UTF-8
  // already; the first such field decides the page's charset.
  std::string_view field(std::string_view bytes, char* out, std::size_t room);
  // The same for a field that decides nothing: while the page is undecided,
  // it is read as the first such field would decide (UTF-8 when its first
  // byte that is not ASCII begins a whole character, else windows-1252),
  // and the page stays undecided.
  std::string_view field_deciding_nothing(std::string_view bytes, char* out, std::size_t room);

 private:
  // How the page's bytes become text.
  enum class Kind : unsigned char {
    kUtf8,                  // as they are
    kFirstHigh,             // as they are, its fields deciding (above)
    kFieldsInWindows1252,   // as they are, each field converted
    kConverted,             // by the charset's decoder
    kNothing,               // not at all
  };

  void flush();

  Kind kind_ = Kind::kUtf8;
  encoding::Encoding charset_ = encoding::Encoding::kUtf8;
  // The page's decoder; it keeps a character cut at the end of a stretch.
  encoding::Decoder decoder_;
  TextOutput* out_ = nullptr;

  // Converted text waiting for `out_`.
  char converted_[64 * 1024];
  std::size_t converted_length_ = 0;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_PAGE_CHARSET_H_
