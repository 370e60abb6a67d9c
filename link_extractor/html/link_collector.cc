#include "link_extractor/html/link_collector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/page_charset.h"
#include "util/byte_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parn {

namespace {


// True when a field of the page needs more than a copy: it holds an "&", or
// a byte that is not ASCII, which the page's charset may have to convert
// (or a control byte, which the quick look does not tell from them).
[[gnu::always_inline]] inline bool needs_a_look(std::string_view field) {
  return util::holds_control_or_high<'&'>(field);
}

bool holds_ampersand(std::string_view text) { return std::memchr(text.data(), '&', text.size()) != nullptr; }

std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes of `word` that are faults in a text whose white space needs no
// collapsing, a high bit or more for each: two spaces side by side, and
// control bytes; with `kCopied`, also the bytes for which a text needs more
// than a copy (needs_a_look()): "&" and those that are not ASCII. The
// spaces are found eight at once, exactly, a high bit each.
template <bool kCopied>
[[gnu::always_inline]] inline std::uint64_t text_faults(std::uint64_t word) {
  constexpr std::uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ util::kEveryByte * ' ';
  const std::uint64_t spaces = ~(((x & kLowSevenBits) + kLowSevenBits) | x) & ~kLowSevenBits;
  std::uint64_t faults = (spaces & spaces >> 8) | util::any_below(word, 0x20);
  if constexpr (kCopied) faults |= (word & ~kLowSevenBits) | util::any_below(word ^ util::kEveryByte * '&', 1);
  return faults;
}

// spaced_singly() of a text of eight bytes or more, `p`, `n` bytes, in
// words that overlap by a byte, a word at a time.
template <bool kCopied>
[[gnu::always_inline]] inline bool long_spaced_singly_word(const char* p, std::size_t n) {
  std::uint64_t faults = text_faults<kCopied>(word_at(p + n - 8));
  for (std::size_t at = 0; at + 8 < n; at += 7) faults |= text_faults<kCopied>(word_at(p + at));
  return faults == 0;
}

#if defined(__SSE2__)
// text_faults() for two words at once, a bit for each byte at fault.
template <bool kCopied>
[[gnu::always_inline]] inline int text_faults(std::uint64_t first, std::uint64_t second) {
  const __m128i words = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
  const __m128i spaces = _mm_cmpeq_epi8(words, _mm_set1_epi8(' '));
  // Each byte beside the one after it in its word: the word shifted down a byte.
  __m128i faults = _mm_and_si128(spaces, _mm_srli_epi64(spaces, 8));
  if constexpr (kCopied) {
    // Below 0x20 as a signed byte: a control byte or one that is not ASCII.
    faults = _mm_or_si128(faults, _mm_or_si128(_mm_cmplt_epi8(words, _mm_set1_epi8(0x20)),
                                               _mm_cmpeq_epi8(words, _mm_set1_epi8('&'))));
  } else {
    const __m128i highest_control = _mm_set1_epi8(0x1F);
    faults = _mm_or_si128(faults, _mm_cmpeq_epi8(_mm_min_epu8(words, highest_control), words));
  }
  return _mm_movemask_epi8(faults);
}

// long_spaced_singly_word(), two words a vector, each in its half.
template <bool kCopied>
[[gnu::always_inline]] inline bool long_spaced_singly_sse2(const char* p, std::size_t n) {
  int faults = 0;
  std::size_t at = 0;
  for (; at + 15 < n; at += 14) faults |= text_faults<kCopied>(word_at(p + at), word_at(p + at + 7));
  faults |= text_faults<kCopied>(word_at(at + 8 < n ? p + at : p + n - 8), word_at(p + n - 8));
  return faults == 0;
}
#endif

// The twin the build's target runs.
#if defined(__SSE2__)
template <bool kCopied>
[[gnu::always_inline]] inline bool long_spaced_singly(const char* p, std::size_t n) {
  return long_spaced_singly_sse2<kCopied>(p, n);
}
#else
template <bool kCopied>
[[gnu::always_inline]] inline bool long_spaced_singly(const char* p, std::size_t n) {
  return long_spaced_singly_word<kCopied>(p, n);
}
#endif

// True when `text` is a text whose white space needs no collapsing: no
// control byte, and its spaces one by one between other bytes; with
// `kCopied`, and no byte for which it needs more than a copy. Eight bytes or
// more are looked at in words that overlap by a byte, so that every two
// neighbours stand in one; fewer, in one word (util::short_field_word()).
template <bool kCopied>
[[gnu::always_inline]] inline bool spaced_singly(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  if (n == 0) return true;
  if (p[0] == ' ' || p[n - 1] == ' ') return false;
  if (n >= 8) return long_spaced_singly<kCopied>(p, n);
  // Of the pairs in the word that are no neighbours in the text, those that
  // hold its first or last byte hold no space; bytes 3 and 4 of four or
  // more are left out.
  const std::uint64_t faults = text_faults<kCopied>(util::short_field_word(p, n));
  return (n >= 4 ? faults & ~(std::uint64_t{0x80} << 24) : faults) == 0;
}

// Code points that are no letter or digit, beyond ASCII: the blocks of
// punctuation and symbols, less the letters and numbers among them.
struct CodeRange {
  char32_t first;
  char32_t last;
};
constexpr CodeRange kSignRanges[] = {
    {0x80, 0xA9},       {0xAB, 0xB1},       {0xB4, 0xB4},       {0xB6, 0xB8},       {0xBB, 0xBB},
    {0xBF, 0xBF},       {0xD7, 0xD7},       {0xF7, 0xF7},       {0x300, 0x36F},     {0x2000, 0x206F},
    {0x20A0, 0x20FF},   {0x2190, 0x245F},   {0x2500, 0x2775},   {0x2794, 0x2BFF},   {0x2E00, 0x2E7F},
    {0x3000, 0x3004},   {0x3008, 0x3020},   {0x3030, 0x3030},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFF0, 0xFFFF},   {0x1F000, 0x1F0FF}, {0x1F10D, 0x1FAFF}, {0xE0000, 0xE007F},
};

}  // namespace

bool is_sign(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead == '&') {
      // One of the five references a decoded text keeps ("&amp;", "&lt;",
      // "&gt;", "&quot;", "&#39;"): a sign.
      const std::size_t end = text.find(';', at);
      at = end == text.npos ? text.size() : end + 1;
      continue;
    }
    if (lead < 0x80) {
      if (is_alphanumeric(static_cast<char>(lead))) return false;
      ++at;
      continue;
    }
    // The fields are UTF-8 by now; a byte that is not is as good as U+FFFD.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t code = length == 1 ? 0xFFFD : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      code = code << 6 | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) & 0x3F : 0);
    }
    at += length;
    bool in_a_range = false;
    for (const CodeRange& range : kSignRanges) in_a_range = in_a_range || (code >= range.first && code <= range.last);
    if (!in_a_range) return false;
  }
  return true;
}

void LinkCollector::Text::add(char byte) {
  if (as_written) {
    // Kept as written, but for the bytes that would break a list line.
    if (length < kFieldLimit) bytes[length++] = byte == '\t' || byte == '\n' || byte == '\r' ? ' ' : byte;
    return;
  }
  if (is_space(byte)) {
    if (length > 0) space_pending = true;
    return;
  }
  if (space_pending && length < kFieldLimit) bytes[length++] = ' ';
  space_pending = false;
  if (length < kFieldLimit) bytes[length++] = byte;
}

void LinkCollector::Text::add_all(std::string_view bytes_in) {
  if (as_written) {
    const std::size_t count = std::min(bytes_in.size(), kFieldLimit - length);
    for (std::size_t i = 0; i < count; ++i) {
      const char byte = bytes_in[i];
      bytes[length + i] = byte == '\t' || byte == '\n' || byte == '\r' ? ' ' : byte;
    }
    length += count;
    return;
  }
  // Each byte adds at most two (a pending space and itself): when all of
  // them fit, the state stays in locals and no byte checks the limit.
  if (bytes_in.size() > (kFieldLimit - length) / 2) {
    for (char byte : bytes_in) add(byte);
    return;
  }
  char* to = bytes + length;
  bool pending = space_pending;
  // Most texts are words and single spaces: they go in as they stand.
  if (bytes_in.size() >= 8 && spaced_singly<false>(bytes_in)) {
    if (pending) *to++ = ' ';
    const char* const from = bytes_in.data();
    const std::size_t n = bytes_in.size();
    if (n <= 16) {
      // As two words, which may overlap, rather than through a call.
      const std::uint64_t first = word_at(from);
      const std::uint64_t last = word_at(from + n - 8);
      std::memcpy(to, &first, sizeof first);
      std::memcpy(to + n - 8, &last, sizeof last);
    } else {
      std::memcpy(to, from, n);
    }
    length = static_cast<std::size_t>(to - bytes) + n;
    space_pending = false;
    return;
  }
  for (char byte : bytes_in) {
    if (is_space(byte)) {
      pending = to != bytes;
      continue;
    }
    if (pending) *to++ = ' ';
    pending = false;
    *to++ = byte;
  }
  length = static_cast<std::size_t>(to - bytes);
  space_pending = pending;
}

// Where a tag was dropped from a text whose last bytes may be a reference
// cut short ("&amp<b></b>;"), a byte says so, so that the reference ends
// there as it does in the page.
void LinkCollector::mark_tag_boundary(Text& text) {
  if (text.space_pending || text.length == kFieldLimit) return;
  const std::size_t look = text.length < kLongestNamedReference ? text.length : kLongestNamedReference;
  const char* const end = text.bytes + text.length;
  if (util::find_byte(end - look, end, '&') != end) text.bytes[text.length++] = kTagBoundary;
}

void LinkCollector::begin(LinkSink* sink, const WebUrl* base, PageFormat format,
                          PageCharset* charset) {
  sink_ = sink;
  charset_ = charset;
  rules_ = rules_for(format);
  bookmark_parts_ = rules_.lists_are_folders && sink->keeps_bookmark_parts();
  in_link_ = false;
  in_heading_ = false;
  in_description_ = false;
  link_attributes_ = heading_attributes_ = nullptr;
  held_length_ = 0;
  page_base_ = base_ = base;
  base_settled_ = false;
  document_base_.bytes = document_base_bytes_;
  document_base_.capacity = sizeof document_base_bytes_;
  link_text_.as_written = heading_text_.as_written = rules_.titles_as_written;
}

void LinkCollector::finish() {
  end_link();
  end_heading();
  end_description();
}

void LinkCollector::settle_base() { base_settled_ = true; }

[[gnu::noinline]] void LinkCollector::start_link(const AttributeValue& href, const AttributeValue& aria_label,
                                                 const AttributeValue& title,
                                                 const BookmarkAttributes* attributes) {
  settle_base();  // a <base> after the first link changes nothing
  end_description();
  in_link_ = true;
  link_attributes_ = bookmark_parts_ ? attributes : nullptr;
  link_has_image_ = false;
  alt_ = nullptr;
  aria_label_ = &aria_label;
  title_ = &title;
  link_text_.clear();
  url_ = link_url(href.view());
  const bool in_page = names_a_place_in_page(url_);
  link_gives_line_ = !in_page && (!url_.empty() || rules_.titles_as_written);
  link_may_be_sign_ = in_page && in_heading_ && !rules_.titles_as_written;
  heading_length_before_link_ = heading_text_.length;
  heading_space_before_link_ = heading_text_.space_pending;
}

// A field of the page in UTF-8: as it stands, unless the page's charset is
// still to be found or converts fields, and it holds a byte that is not
// ASCII.
std::string_view LinkCollector::in_utf8(std::string_view field, char* buffer, bool decides) {
  if (!charset_ || !charset_->converts_fields()) return field;
  return decides ? charset_->field(field, buffer, kFieldLimit)
                 : charset_->field_deciding_nothing(field, buffer, kFieldLimit);
}

std::string_view LinkCollector::kept_part_text(std::string_view text) {
  return page_text(text, References::kText, converted_text_, decoded_text_, false);
}

// An href as the URL parser takes it: in UTF-8, its references decoded, and
// cleaned (clean_url()), less every Ctrl-Z (which a lone CR before it lets
// into the page's text): no list line holds one, so the URL read is the one
// written.
std::string_view LinkCollector::url_of(std::string_view href) {
  std::string_view url = in_utf8(href, converted_url_);
  if (holds_ampersand(url)) {
    decoded_url_.length = decode_references(url, References::kUrl, decoded_url_.bytes, kFieldLimit);
    url = decoded_url_.view();
  }
  if (url.find(dos::kCtrlZ) != url.npos) {
    std::size_t length = 0;
    for (const char c : url) {
      if (c != dos::kCtrlZ) decoded_url_.bytes[length++] = c;
    }
    url = std::string_view(decoded_url_.bytes, length);
  }
  return clean_url(url, decoded_url_.bytes);
}

// The open link's URL as it is reported: the href as the parser takes it,
// resolved against the base when it has one, its "&" and "'" written as
// references again. Most URLs need none of that, which one look finds.
[[gnu::always_inline]] inline std::string_view LinkCollector::link_url(std::string_view url) {
  const bool plain = !util::holds_control_or_high<'&', '\''>(url) &&
                     (url.empty() || (url.front() != ' ' && url.back() != ' '));
  if (plain && !base_) return url;
  return resolved_url(url, plain);
}

// The URL resolved, `plain` when it needs neither converting, decoding nor
// cleaning.
[[gnu::noinline]] std::string_view LinkCollector::resolved_url(std::string_view url, bool plain) {
  if (!plain) url = url_of(url);
  WebUrl resolved;
  resolved.bytes = resolved_url_.bytes;
  resolved.capacity = kFieldLimit;
  bool parsed = false;
  bool is_url = false;
  // An empty href is the base's URL, as a browser opens it; only a
  // bookmark file's gives a link.
  if (base_ && (!url.empty() || rules_.titles_as_written) && !names_a_place_in_page(url) &&
      !stands_alone(url, *base_)) {
    // A URL that stands alone is written as it is; one that is no URL, as a
    // browser's link gives it too.
    parsed = true;
    is_url = parse_url(url, base_, &resolved);
    if (is_url && resolved.used_base) url = resolved.view();
  }
  // The query of a URL as a browser sends it from a page in a charset other
  // than UTF-8 (known by now: the href has been converted). A URL that
  // stands alone is parsed to see that it is one; one that needs a base it
  // lacks stays as written.
  if (charset_ && charset_->charset() != encoding::Encoding::kUtf8 && !url.empty()) {
    if (!parsed) is_url = parse_url(url, nullptr, &resolved);
    if (is_url) url = with_query_in(url, charset_->charset(), query_url_.bytes, kFieldLimit);
  }
  if (!holds_ampersand(url) && url.find('\'') == url.npos) return url;
  escaped_url_.length = 0;
  for (const char c : url) {
    const std::string_view form = c == '&' || c == '\'' ? markup_reference(c) : std::string_view(&c, 1);
    if (form.size() > kFieldLimit - escaped_url_.length) break;
    escaped_url_.add_all(form.data(), form.size());
  }
  return escaped_url_.view();
}

// A text of the page as it is reported: in UTF-8, its references decoded by
// the rules of `kind`, as HTML text. Most texts need neither.
[[gnu::always_inline]] inline std::string_view LinkCollector::page_text(std::string_view text,
                                                                        References kind, char* converted,
                                                                        char* decoded, bool decides) {
  return needs_a_look(text) ? decoded_text(text, kind, converted, decoded, decides) : text;
}

[[gnu::noinline]] std::string_view LinkCollector::decoded_text(std::string_view text, References kind,
                                                               char* converted, char* decoded,
                                                               bool decides) {
  text = in_utf8(text, converted, decides);
  if (!holds_ampersand(text)) return text;
  return {decoded, decode_references(text, kind, decoded, kFieldLimit)};
}

// An attribute's value as a text: white space made one space and trimmed.
std::string_view LinkCollector::attribute_text(const AttributeValue* value) {
  alt_text_.clear();
  if (value) alt_text_.add_all(value->view());
  return page_text(alt_text_.view(), References::kAttributeText, converted_text_, decoded_text_);
}

// What stands in for a link's empty text.
std::string_view LinkCollector::fallback_text() {
  for (const AttributeValue* value : {alt_, aria_label_, title_}) {
    const std::string_view text = attribute_text(value);
    if (!text.empty()) return text;
  }
  return url_;
}

// True when a text of the page is reported as it stands: no reference, no
// byte that is not ASCII, and no white space to collapse (words and single
// spaces); and short enough that no field cuts it.
bool LinkCollector::plain_text(std::string_view text) {
  return text.size() <= kFieldLimit / 2 && spaced_singly<true>(text);
}

bool LinkCollector::plain_link(std::string_view href, std::string_view text) {
  if (gathering() || base_ || rules_.titles_as_written || !plain_text(text) || href.size() > kFieldLimit / 2 ||
      util::holds_control_or_high<'&', '\''>(href) ||
      (!href.empty() && (href.front() == ' ' || href.back() == ' '))) {
    return false;
  }
  settle_base();
  if (!names_a_place_in_page(href) && !href.empty()) sink_->link(text.empty() ? href : text, href);
  return true;
}

bool LinkCollector::plain_heading(int rank, std::string_view text) {
  if (gathering() || !plain_text(text)) return false;
  sink_->heading(rank, text);
  return true;
}

void LinkCollector::image(const AttributeValue& alt) {
  if (!link_has_image_) alt_ = &alt;
  link_has_image_ = true;
}

void LinkCollector::end_link() {
  if (!in_link_) return;
  in_link_ = false;
  leave_out_sign();
  if (!link_gives_line_) return;
  std::string_view text = page_text(link_text_.view(), text_references(), converted_text_, decoded_text_);
  if (text.empty() && !rules_.titles_as_written) text = fallback_text();
  report_link(text, url_);
}

// The first <base> with an href, before the first link: the base of every
// link, when it is a URL.
void LinkCollector::base(const AttributeValue& href) {
  if (base_settled_) return;
  settle_base();
  if (parse_url(url_of(href.view()), page_base_, &document_base_)) base_ = &document_base_;
}

// The open heading's text without that of the in-page link in it, when
// that is a sign: its text so far, at the link's end or the heading's.
void LinkCollector::leave_out_sign() {
  if (!link_may_be_sign_) return;
  link_may_be_sign_ = false;
  if (is_sign(page_text(link_text_.view(), text_references(), converted_text_, decoded_text_))) {
    heading_text_.length = heading_length_before_link_;
    heading_text_.space_pending = heading_space_before_link_;
  }
}

void LinkCollector::start_heading(int rank, const BookmarkAttributes* attributes) {
  end_heading();  // a heading inside a heading ends the first
  end_description();
  in_heading_ = true;
  heading_attributes_ = bookmark_parts_ ? attributes : nullptr;
  link_may_be_sign_ = false;  // a link open here began before the heading
  heading_rank_ = rank;
  heading_reported_ = false;
  heading_text_.clear();
  held_length_ = 0;
}

std::string_view LinkCollector::heading_text() {
  return page_text(heading_text_.view(), text_references(), converted_heading_, decoded_heading_);
}

void LinkCollector::end_heading() {
  if (!in_heading_) return;
  leave_out_sign();  // a link the heading's end cuts
  in_heading_ = false;
  if (!heading_reported_) {
    if (heading_attributes_) {
      const std::string_view text = heading_text();
      sink_->folder_heading(heading_rank_, text, attribute_field(heading_attributes_, url_list::Holder::kFolder));
    } else {
      sink_->heading(heading_rank_, heading_text());
    }
  }
  heading_attributes_ = nullptr;
  flush_held();
}

// A separator or a description inside a link or a heading is none: its
// text goes on in theirs, as it does for a sink that keeps no bookmark
// parts, so that both hear the same links.
void LinkCollector::separator() {
  if (!bookmark_parts_ || in_link_ || in_heading_) return;
  end_description();
  sink_->separator();
}

void LinkCollector::start_description() {
  if (!bookmark_parts_ || in_link_ || in_heading_) return;
  end_description();
  in_description_ = true;
  description_text_.clear();
}

void LinkCollector::end_description() {
  if (!in_description_) return;
  in_description_ = false;
  const std::string_view text = kept_part_text(description_text_.view());
  if (!text.empty()) sink_->description(text);
}

void LinkCollector::document_title(std::string_view text) {
  if (!bookmark_parts_) return;
  end_description();  // whose text gathers the title's, which is no part of it
  description_text_.clear();
  description_text_.add_all(text);
  sink_->document_title(kept_part_text(description_text_.view()));
}

// The third field of a list line made of `attributes`: each that a line of
// `holder` may hold, in the order a list writes them, its value decoded and
// written again as a bookmark file writes it (& < > " ' as references),
// and kept only when it is then inert (url_list::value_is_inert()).
std::string_view LinkCollector::attribute_field(const BookmarkAttributes* attributes, url_list::Holder holder) {
  field_.length = 0;
  if (!attributes) return {};
  for (const int index : url_list::kListOrder) {
    const url_list::AttributeName& name = url_list::kAttributeNames[index];
    if (!attributes->seen[index] || !attributes->whole[index] || !url_list::holds(name.holder, holder)) continue;
    // A bookmark's attributes are kept parts too.
    std::string_view value = in_utf8(attributes->value(index), converted_value_, false);
    if (holds_ampersand(value)) {
      value = {decoded_value_, decode_references(value, References::kUrl, decoded_value_, kFieldLimit)};
    }
    const std::size_t start = field_.length;
    if (start > 0) field_.add(' ');
    field_.add_all(name.name.data(), name.name.size());
    field_.add_all("=\"", 2);
    const std::size_t value_start = field_.length;
    for (const char c : value) {
      const std::string_view reference = markup_reference(c);
      const std::string_view form = reference.empty() ? std::string_view(&c, 1) : reference;
      field_.add_all(form.data(), form.size());
    }
    const std::string_view written(field_.bytes + value_start, field_.length - value_start);
    if (field_.length + 1 > kFieldLimit || !url_list::value_is_inert(index, written)) {
      field_.length = start;  // left out
      continue;
    }
    field_.add('"');
  }
  return field_.view();
}

// A bookmark file's list starts or ends: what is open before it is reported
// first, so that it lands in the list it stands in.
void LinkCollector::list(bool ends) {
  if (!rules_.lists_are_folders) return;
  end_link();
  end_heading();
  end_description();
  sink_->list(ends);
}

void LinkCollector::report_link(std::string_view text, std::string_view url) {
  if (!in_heading_ || heading_reported_) {
    if (link_attributes_) {
      sink_->bookmark(text, url, attribute_field(link_attributes_, url_list::Holder::kBookmark));
      link_attributes_ = nullptr;
    } else {
      sink_->link(text, url);
    }
    return;
  }
  const std::size_t record = 2 * sizeof(std::size_t) + text.size() + url.size();
  if (held_length_ + record > sizeof held_) {
    // More links than a heading can hold: the heading goes out with the
    // text it has so far, and the links after it.
    sink_->heading(heading_rank_, heading_text());
    heading_reported_ = true;
    flush_held();
    sink_->link(text, url);
    return;
  }
  char* to = held_ + held_length_;
  for (std::string_view part : {text, url}) {
    const std::size_t length = part.size();
    std::memcpy(to, &length, sizeof length);
    std::memcpy(to + sizeof length, part.data(), length);
    to += sizeof length + length;
  }
  held_length_ = static_cast<std::size_t>(to - held_);
}

void LinkCollector::flush_held() {
  const char* from = held_;
  const char* const end = held_ + held_length_;
  while (from < end) {
    std::string_view parts[2];
    for (std::string_view& part : parts) {
      std::size_t length;
      std::memcpy(&length, from, sizeof length);
      part = std::string_view(from + sizeof length, length);
      from += sizeof length + length;
    }
    sink_->link(parts[0], parts[1]);
  }
  held_length_ = 0;
}

}  // namespace parn
