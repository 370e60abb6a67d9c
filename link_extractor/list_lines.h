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
//     and every field is UTF-8: bytes that are no character of it become
//     U+FFFD.
// A URL must not begin with "#", once its dropped bytes are gone: the
// callers leave such links out (url_is_in_page()).
#ifndef LINK_EXTRACTOR_LIST_LINES_H_
#define LINK_EXTRACTOR_LIST_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text_stream/format.h"
#include "text_stream/text_stream.h"
#include "url_list/url_list_format.h"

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

// Whether a field holds a byte of the set that `Bytes` stands for: its
// `word(w)` is nonzero when one of the eight bytes of `w` is in the set and,
// with SSE2, its `block(b)` has a bit set for each of the sixteen bytes of
// `b` that is. The fields are mostly short, so they are looked at with no
// call and no setup: sixteen bytes at a time, then a word of eight, the last
// load over bytes already looked at rather than a byte at a time; nothing
// past either end of the field is read.
template <typename Bytes>
[[gnu::always_inline]] inline bool holds(std::string_view field) {
  const char* const p = field.data();
  const std::size_t n = field.size();
  const auto load = [](const char* at, auto word) {
    std::memcpy(&word, at, sizeof word);
    return static_cast<std::uint64_t>(word);
  };
#if defined(__SSE2__)
  if (n >= 16) {
    const auto at = [](const char* from) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    };
    __m128i found = Bytes::block(at(p + n - 16));
    for (std::size_t i = 0; i + 16 < n; i += 16) found = _mm_or_si128(found, Bytes::block(at(p + i)));
    return _mm_movemask_epi8(found) != 0;
  }
#endif
  if (n >= 8) {
    std::uint64_t found = Bytes::word(load(p + n - 8, std::uint64_t{}));
    for (std::size_t i = 0; i + 8 < n; i += 8) found |= Bytes::word(load(p + i, std::uint64_t{}));
    return found != 0;
  }
  if (n >= 4) return Bytes::word(load(p, std::uint32_t{}) | load(p + n - 4, std::uint32_t{}) << 32) != 0;
  if (n == 0) return false;
  // One to three bytes: the first, the middle and the last, over and over.
  const std::uint64_t three = static_cast<unsigned char>(p[0]) |
                              static_cast<unsigned char>(p[n / 2]) << 8 |
                              static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  return Bytes::word(three | three << 24 | three << 48) != 0;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
// Nonzero when a byte of `word` is below `limit` (at most 0x80).
constexpr std::uint64_t any_below(std::uint64_t word, unsigned char limit) {
  return (word - kEveryByte * limit) & ~word & kEveryByte * 0x80;
}

// The bytes looked for: every control byte, which is quicker to find than
// TAB, CR, LF and Ctrl-Z alone (the careful copy keeps the others as they
// are), and `kBytes`.
template <char... kBytes>
struct ControlBytesAnd {
  [[gnu::always_inline]] static std::uint64_t word(std::uint64_t w) {
    return (any_below(w, 0x20) | ... | any_below(w ^ kEveryByte * static_cast<unsigned char>(kBytes), 1));
  }
#if defined(__SSE2__)
  [[gnu::always_inline]] static __m128i block(__m128i b) {
    return (_mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b) | ... |
            _mm_cmpeq_epi8(b, _mm_set1_epi8(kBytes)));
  }
#endif
};

// Every control byte, every byte that is not ASCII, and `kBytes`: a byte
// is below 0x20 or at least 0x80 when it is below 0x20 as a signed one.
template <char... kBytes>
struct ControlOrHighBytesAnd {
  [[gnu::always_inline]] static std::uint64_t word(std::uint64_t w) {
    const std::uint64_t control_or_high = any_below(w, 0x20) | (w & kEveryByte * 0x80);
    return (control_or_high | ... | any_below(w ^ kEveryByte * static_cast<unsigned char>(kBytes), 1));
  }
#if defined(__SSE2__)
  [[gnu::always_inline]] static __m128i block(__m128i b) {
    return (_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)) | ... | _mm_cmpeq_epi8(b, _mm_set1_epi8(kBytes)));
  }
#endif
};

// True when a text is written as it stands, as most are: in the modern
// mode, one of ASCII alone (other UTF-8 is looked at once more, out of
// line).
template <Markup kMarkup>
[[gnu::always_inline]] inline bool text_is_plain(std::string_view text) {
  if constexpr (kMarkup == Markup::kAsFound) return !holds<ControlBytesAnd<>>(text);
  return !holds<ControlOrHighBytesAnd<'<', '>'>>(text);
}

// True when a link's text and URL are written as they stand.
template <Markup kMarkup>
[[gnu::always_inline]] inline bool fields_are_plain(std::string_view text, std::string_view url) {
  if constexpr (kMarkup == Markup::kAsFound) {
    const char* const end = text.data() + text.size();
    return !holds<ControlBytesAnd<>>(std::string_view(url.data(), static_cast<std::size_t>(end - url.data())));
  }
  return text_is_plain<kMarkup>(text) && !holds<ControlOrHighBytesAnd<'"', '<', '>'>>(url);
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

// Writes a folder's include line "text<TAB>#include=name" and its newline to
// `out`, and to `log` too unless it is null: the text as kEscaped writes
// it, cut to leave room for `name`, which must hold no byte that breaks a
// line and leave room for a text.
void write_folder_line(dos::Stream* out, dos::Stream* log, std::string_view text, std::string_view name);

}  // namespace parn

#endif  // LINK_EXTRACTOR_LIST_LINES_H_
