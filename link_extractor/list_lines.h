// The lines parn writes to a URL list, each made one line of the kind meant
// when sorv reads it back (url_list/url_list_format.h):
//   - no field holds a TAB, CR, LF or Ctrl-Z: in a text each becomes a
//     space, from a URL each is dropped, so the line has one TAB and is read
//     as one line up to its newline (a CR would take the byte after it with
//     it, a Ctrl-Z end the read there);
//   - the line, newline counted, is at most kLongestListLine bytes, so sorv
//     reads it whole: a text is cut first, then the URL;
//   - with Markup::kEscaped, what the fields hold stays text in sorv's
//     document: a text holds no raw "<" or ">", a URL no raw '"', "<" or ">";
//     every field is UTF-8: bytes that are no character of it become
//     U+FFFD; and no field holds a control character that a terminal could
//     take for a command (C0, DEL, C1): in a text each becomes a space, in a
//     URL its bytes' percent escapes ("%1B"), so `cat` shows a list as it is;
// A URL must not begin with "#", once its dropped bytes are gone: the
// callers leave such links out (url_is_in_page()).
#ifndef LINK_EXTRACTOR_LIST_LINES_H_
#define LINK_EXTRACTOR_LIST_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link_extractor/html/link_sink.h"
#include "text_stream/format.h"
#include "text_stream/text_stream.h"
#include "url_list/url_list_format.h"
#include "util/byte_search.h"

namespace parn {

// The longest line sorv reads whole, its newline counted as one byte (CR LF
// reads as one).
constexpr std::size_t kLongestListLine = dos::kLineBufferSize - 1;

// How the fields' markup bytes are written.
enum class Markup : unsigned char {
  // As they stand: the default mode copies stretches of the page's lines.
  // Its text and URL are stretches of one line, the text after the URL or
  // the URL itself, so one look from the URL's start to the text's end sees
  // both (a control byte of the tag between them only sends the line the
  // careful way, which writes the same).
  kAsFound,
  // A text's "<" and ">" and a URL's '"', "<" and ">" as "&lt;", "&gt;" and
  // "&quot;": the modern mode's fields come from character data and
  // attribute values, where those bytes were text, with their "&" already
  // written as references (character_references.h). UTF-8 made valid.
  kEscaped,
};

// True for the bytes a field cannot hold as they stand: TAB, CR, LF and
// Ctrl-Z, known by one compare for the bytes that are none of them.
constexpr bool breaks_line(char byte) {
  constexpr std::uint32_t kBreaks = 1u << '\t' | 1u << '\r' | 1u << '\n' | 1u << dos::kCtrlZ;
  const auto code = static_cast<unsigned char>(byte);
  return code < 32 && (kBreaks >> code & 1);
}

// True when `url`, as a link line writes it, begins with "#": a jump within
// the page, which is no bookmark and would make the line a directive that the
// page, not the user, wrote.
constexpr bool url_is_in_page(std::string_view url) {
  std::size_t at = 0;
  while (at < url.size() && breaks_line(url[at])) ++at;
  return at < url.size() && url[at] == url_list::kDirectiveMark;
}

namespace list_lines {

// The bytes a link's two fields may take, beside its TAB and newline.
constexpr std::size_t kLinkRoom = kLongestListLine - 2;
// The bytes a heading's text may take, beside its TAB, "#include=" and newline.
constexpr std::size_t kHeadingRoom = kLongestListLine - 2 - url_list::kIncludeDirective.size();

// True when a text is written as it stands, as most are: in the modern
// mode, one of ASCII alone (other UTF-8 is looked at once more, out of
// line).
template <Markup kMarkup>
[[gnu::always_inline]] inline bool text_is_plain(std::string_view text) {
  if constexpr (kMarkup == Markup::kAsFound) return !util::holds_control<>(text);
  return !util::holds_control_or_high<'<', '>', '\x7f'>(text);
}

// True when a link's text and URL are written as they stand.
template <Markup kMarkup>
[[gnu::always_inline]] inline bool fields_are_plain(std::string_view text, std::string_view url) {
  if constexpr (kMarkup == Markup::kAsFound) {
    const char* const end = text.data() + text.size();
    return !util::holds_control<>(std::string_view(url.data(), static_cast<std::size_t>(end - url.data())));
  }
  return text_is_plain<kMarkup>(text) && !util::holds_control_or_high<'"', '<', '>', '\x7f'>(url);
}

// The lines whose fields need more than a copy: every rule, byte by byte.
void write_link_line_carefully(dos::Stream* out, std::string_view text, std::string_view url,
                               Markup markup);
void write_heading_line_carefully(dos::Stream* out, dos::Stream* log, std::string_view text,
                                  Markup markup);

}  // namespace list_lines

// Writes the link line "text<TAB>url" and its newline to `out`.
template <Markup kMarkup>
[[gnu::always_inline]] inline void write_link_line(dos::Stream* out, std::string_view text,
                                                   std::string_view url) {
  if (text.size() + url.size() <= list_lines::kLinkRoom &&
      list_lines::fields_are_plain<kMarkup>(text, url)) {
    return dos::write_fields<url_list::kLinkLine>(out, text, url);
  }
  list_lines::write_link_line_carefully(out, text, url, kMarkup);
}

// Writes the include placeholder "text<TAB>#include=" and its newline to
// `out`, and to `log` too unless it is null.
template <Markup kMarkup>
[[gnu::always_inline]] inline void write_heading_line(dos::Stream* out, dos::Stream* log,
                                                      std::string_view text) {
  if (text.size() <= list_lines::kHeadingRoom && list_lines::text_is_plain<kMarkup>(text)) {
    dos::write_fields<url_list::kIncludePlaceholder>(out, text);
    if (log) dos::write_fields<url_list::kIncludePlaceholder>(log, text);
    return;
  }
  list_lines::write_heading_line_carefully(out, log, text, kMarkup);
}

// The list `out`, and the log `log` (or null), as a LinkSink: each link a
// link line, each heading an include placeholder, their markup written as
// kMarkup says. (Final, so that a caller that knows it calls its functions
// directly.)
template <Markup kMarkup>
class ListLines final : public LinkSink {
 public:
  ListLines(dos::Stream* out, dos::Stream* log) : out_(out), log_(log) {}
  void link(std::string_view text, std::string_view url) override { write_link_line<kMarkup>(out_, text, url); }
  void heading(int, std::string_view text) override { write_heading_line<kMarkup>(out_, log_, text); }

 private:
  dos::Stream* out_;
  dos::Stream* log_;
};

// Writes a folder's include line "text<TAB>#include=name" and its newline to
// `out`, and to `log` too unless it is null: the text as kEscaped writes
// it, cut to leave room for `name`, which must hold no byte that breaks a
// line and leave room for a text. `attributes`, unless it is "", is the
// line's third field, after a second TAB (url_list/attributes.h).
void write_folder_line(dos::Stream* out, dos::Stream* log, std::string_view text, std::string_view name,
                       std::string_view attributes = {});

// Writes the link line "text<TAB>url<TAB>attributes" and its newline to
// `out`, its fields as kEscaped writes them; `attributes`, a field as
// url_list/attributes.h has it, takes the room the text and URL leave, its
// last attributes left out when that is too little.
void write_attributed_link_line(dos::Stream* out, std::string_view text, std::string_view url,
                                std::string_view attributes);

// Writes `line`, url_list::kDescriptionLine, kTitleLine or kHeadingLine,
// with `text` as kEscaped writes it, cut so that sorv reads the line whole.
void write_text_line(dos::Stream* out, const dos::Format& line, std::string_view text);

}  // namespace parn

#endif  // LINK_EXTRACTOR_LIST_LINES_H_
