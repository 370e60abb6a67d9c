// The tokenizer's quick paths (html_tokenizer.h): what reads a stretch of
// the page in one go where the states would read it a byte at a time, and
// reports the same. Outside links and headings, the pass over text and
// tags of no interest, 64 bytes at a time; the whole plain link and the
// whole plain heading; and the tags the states need not read.
#include "link_extractor/html/html_tokenizer.h"

#include <cstdint>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/html_tokenizer_internal.h"
#include "link_extractor/html/tag_bits_internal.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace parn {

using tokenizer_internal::kEndsTagName;
using tokenizer_internal::kind_of;
using tokenizer_internal::letter_bit;

// Whether a start tag (or, if `end_tag`, an end tag) whose name begins at
// `name`, a letter, may matter outside links and headings: only start tags
// of links, headings, raw text and, before the first link, <base> do, and in
// a bookmark file <dl> and </dl> too. Also true when its name runs to the end
// of the bytes at hand, for the states to judge.
bool HtmlTokenizer::may_matter(const char* name, const char* end, bool end_tag) const {
  // Names that begin with any other letter are none of those that matter.
  if (!((end_tag ? end_tags_that_matter_ : tags_that_matter_) & letter_bit(lower(*name)))) {
    return false;
  }
  const char* q = name;
  while (q < end && !kEndsTagName(*q)) ++q;
  if (q == end) return true;
  const std::size_t length = static_cast<std::size_t>(q - name);
  char lowered[sizeof name_] = {};
  for (std::size_t i = 0; i < length && i < sizeof lowered; ++i) lowered[i] = lower(name[i]);
  const Tag tag = kind_of(lowered, length);
  // A bookmark file's <hr>, <dd> and <dt> matter only there, where no quick
  // path runs.
  if (tag == Tag::kSeparator || tag == Tag::kDescription || tag == Tag::kTerm) return false;
  return end_tag ? tag == Tag::kList : tag != Tag::kOther && tag != Tag::kImg;
}

// Outside links and headings, the end of a tag that cannot matter there,
// read whole from its "<" at `p` when it stands in the bytes at hand and its
// attributes are of the common forms (attributes_end()); null for every
// other tag, which goes through the states.
const char* HtmlTokenizer::tag_of_no_interest(const char* p, const char* end) const {
  const char* q = p + 1;
  const bool end_tag = q < end && *q == '/';
  if (end_tag) ++q;
  if (q == end || !is_letter(*q) || may_matter(q, end, end_tag)) return nullptr;
  const char* const close = util::find_any(q, end, '>', '"', '\'');
  if (close == end) return nullptr;
  if (*close == '>') return close + 1;
  // A quote: the attributes are read one after the other.
  while (q < end && !kEndsTagName(*q)) ++q;
  return attributes_end(q, end);
}

// What a "<" at `at` in character data begins outside links and headings,
// judged by the bytes after it, of which four or more stand before `end`:
// text; a tag, or a bogus comment ("<?", "</" and no letter), that the
// first ">" ends when no quote comes before it; or a tag that may matter, or
// a "<!" that may begin a comment, which the states must see.
[[gnu::always_inline]] inline HtmlTokenizer::Opening HtmlTokenizer::opening_at(const char* at,
                                                                             const char* end) const {
  // Most tags' first letters tell that they cannot matter.
  Opening opening = after_open_[static_cast<unsigned char>(at[1])];
  if (opening == Opening::kEndTag) opening = after_end_open_[static_cast<unsigned char>(at[2])];
  return opening == Opening::kByName ? by_name(at, end) : opening;
}

// opening_at() for a tag whose name's first letter is that of a tag that
// may matter: most of the others' second letters tell that they cannot.
HtmlTokenizer::Opening HtmlTokenizer::by_name(const char* at, const char* end) const {
  const bool end_tag = at[1] == '/';
  const char* const name = at + 1 + end_tag;
  const char first = lower(name[0]);
  const char second = lower(name[1]);
  // Tested one by one, links first, as the commonest: a table of jumps
  // predicts the mix of names worse.
  if (first == 'a') return kEndsTagName(second) ? Opening::kMayMatter : Opening::kTag;  // "a" alone
  if (first == 'h') {  // "h1" to "h6"
    if (second < '1' || second > '6') return Opening::kTag;
    if (kEndsTagName(name[2])) return Opening::kMayMatter;
  } else if ((first == 't' && second != 'e' && second != 'i') ||  // "textarea", "title"
             (first == 's' && second != 'c' && second != 't') ||  // "script", "style"
             (first == 'b' && second != 'a') ||                   // "base"
             (first == 'd' && second != 'l')) {                   // "dl"
    return Opening::kTag;
  }
  return may_matter(name, end, end_tag) ? Opening::kMayMatter : Opening::kTag;
}

// Outside links and headings, where the next tag that may matter begins,
// from `p` in character data. The text, which nothing gathers there, and the
// tags of no interest are passed over 64 bytes at a time, by the bits of
// their "<", ">" and quotes; a tag with a quote in it is read whole by
// tag_of_no_interest(). Returns the "<" of a tag that may matter or of one
// that tag_of_no_interest() does not read, or where fewer than 68 bytes are
// left; data() reads on from there.
template <TagBits (*kTagBits)(const char*)>
[[gnu::always_inline]] inline const char* HtmlTokenizer::next_tag_that_may_matter(const char* p,
                                                                                 const char* end) const {
  // The "<" of the tag the bytes read so far end in, if any. Without a
  // quote, a tag is the bytes from its "<" to the first ">"; a "<" in it is
  // a byte of an attribute's name.
  const char* tag = nullptr;
  // The tag that bytes from `from`, with `tags` the bits of the "<" there
  // that begin tags and `closes` those of the ">", end in: the first "<"
  // after the last ">", or, with no ">", the tag they began in.
  const auto tag_at_end = [&tag](const char* from, std::uint64_t tags, std::uint64_t closes) {
    if (closes) {
      tags &= ~((std::uint64_t{2} << (63 - __builtin_clzll(closes))) - 1);
      return tags ? from + __builtin_ctzll(tags) : nullptr;
    }
    return tag ? tag : tags ? from + __builtin_ctzll(tags) : nullptr;
  };
  while (end - p >= 68) {
    const TagBits bits = kTagBits(p);
    std::uint64_t tags = 0;
    std::uint64_t stops = bits.quotes;
    for (std::uint64_t opens = bits.opens; opens; opens &= opens - 1) {
      const std::uint64_t bit = opens & -opens;
      const Opening opening = opening_at(p + __builtin_ctzll(opens), end);
      if (opening == Opening::kTag) tags |= bit;
      if (opening == Opening::kMayMatter) stops |= bit;
    }
    const char* resume = nullptr;  // where to go on, past a tag read whole
    for (; stops; stops &= stops - 1) {
      const std::uint64_t before = (stops & -stops) - 1;
      const char* const at = p + __builtin_ctzll(stops);
      const char* const open = tag_at_end(p, tags & before, bits.closes & before);
      if (!open) {
        if (*at == '<') return at;  // a tag that may matter
        continue;                   // a quote in text
      }
      if (*at == '<') continue;  // in a tag, a byte of an attribute's name
      // A quote in a tag: the tag is read whole, or by the states.
      resume = tag_of_no_interest(open, end);
      if (!resume) return open;
      break;
    }
    if (resume) {
      p = resume;
      tag = nullptr;
      continue;
    }
    tag = tag_at_end(p, tags, bits.closes);
    p += 64;
  }
  return tag ? tag : p;
}

// next_tag_that_may_matter() built for each vector unit, and its plain twin.
const char* HtmlTokenizer::next_tag_plain(const char* p, const char* end) const {
  return next_tag_that_may_matter<tag_bits_scalar>(p, end);
}
const char* HtmlTokenizer::next_tag_sse2(const char* p, const char* end) const {
  return next_tag_that_may_matter<tag_bits>(p, end);
}
#if defined(UTIL_HAS_AVX2)
// Flattened, so that the searches it makes are built for AVX2 too.
__attribute__((target("avx2"), flatten)) const char* HtmlTokenizer::next_tag_avx2(const char* p,
                                                                                const char* end) const {
  return next_tag_that_may_matter<tag_bits_avx2>(p, end);
}
#endif

HtmlTokenizer::PassOver HtmlTokenizer::builds(util::VectorBuild which) const {
#if defined(UTIL_HAS_AVX2)
  const PassOver avx2 = &HtmlTokenizer::next_tag_avx2;
#else
  const PassOver avx2 = nullptr;
#endif
  return util::choose_build<PassOver>(which, &HtmlTokenizer::next_tag_plain, &HtmlTokenizer::next_tag_sse2,
                                      avx2);
}

bool HtmlTokenizer::pass_over_with(util::VectorBuild which) {
  const PassOver chosen = builds(which);
  if (chosen) pass_over_ = chosen;
  return chosen != nullptr;
}

// Where a tag whose attributes begin at `q` (right after its name) ends,
// when they are of the common forms: names, and values quoted or bare
// without quotes, "<", "=" or "`" in them, white space and "/" between them;
// just past its ">". Null for any other bytes, or a tag that runs past the
// bytes at hand, which the states read instead: this reads what they would,
// and keeps nothing.
const char* HtmlTokenizer::attributes_end(const char* q, const char* end) const {
  const auto skip_spaces = [&] {
    while (q < end && is_space(*q)) ++q;
    return q < end;
  };
  for (;;) {
    if (!skip_spaces()) return nullptr;
    if (*q == '>') return q + 1;
    if (*q == '/') {
      ++q;
      continue;
    }
    const char* const name = q;
    while (q < end && !is_space(*q) && *q != '/' && *q != '>' && *q != '=') {
      if (*q == '"' || *q == '\'' || *q == '<') return nullptr;
      ++q;
    }
    if (q == name || !skip_spaces()) return nullptr;
    if (*q != '=') continue;
    ++q;
    if (!skip_spaces()) return nullptr;
    if (*q == '"' || *q == '\'') {
      const char* const close = util::find_byte(q + 1, end, *q);
      if (close == end) return nullptr;
      q = close + 1;
      continue;
    }
    while (q < end && !is_space(*q) && *q != '>') {
      if (*q == '"' || *q == '\'' || *q == '<' || *q == '=' || *q == '`') return nullptr;
      ++q;
    }
  }
}

// The commonest link tags, `<a href="URL">`, `<a href='URL'>` and
// `<a href=URL>` (any case, one space, nothing else in the tag), at `p`
// when they stand whole in the bytes at hand: sets `href` to the href as
// written and returns the tag's ">"; null for any other bytes.
const char* HtmlTokenizer::plain_link_tag(const char* p, const char* end, std::string_view* href) const {
  // The form's eight bytes at once, its letters in either case: a letter
  // with 0x20 added is the lower-case one only when it is that letter.
  static constexpr char kForm[] = "<a href=";
  constexpr std::size_t kFormLength = sizeof kForm - 1;
  constexpr std::uint64_t kLetters = 0x0020202020002000;  // bytes 1 and 3 to 6
  if (static_cast<std::size_t>(end - p) <= kFormLength) return nullptr;
  std::uint64_t here;
  std::uint64_t form;
  std::memcpy(&here, p, sizeof here);
  std::memcpy(&form, kForm, sizeof form);
  if ((here | kLetters) != form) return nullptr;
  const char* value = p + kFormLength;
  const char* value_end;
  const char* close;
  if (*value == '"' || *value == '\'') {
    value_end = util::find_byte(value + 1, end, *value);
    ++value;
    close = value_end + 1;
  } else {
    // Up to a white space or ">"; other control bytes are bytes of it.
    value_end = util::find_space_or(value, end, '>');
    while (value_end < end && !is_space(*value_end) && *value_end != '>') ++value_end;
    close = value_end;
  }
  if (close >= end || *close != '>') return nullptr;
  *href = std::string_view(value, static_cast<std::size_t>(value_end - value));
  return close;
}

// After a plain link tag's ">" at `close`: a text with no tag in it and
// "</a>", taken in one go when the collector can (LinkCollector::
// plain_link()), with what the states would do for them. Returns where
// reading goes on, after the "</a>", or null.
const char* HtmlTokenizer::whole_plain_link(const char* close, const char* end, std::string_view href) {
  const char* const text_end = util::find_byte(close + 1, end, '<');
  if (end - text_end < 4 || text_end[1] != '/' || lower(text_end[2]) != 'a' || text_end[3] != '>' ||
      !collector_.plain_link(href, std::string_view(close + 1, static_cast<std::size_t>(text_end - close - 1)))) {
    return nullptr;
  }
  settle_base();
  tag_ = Tag::kA;
  return after_whole(text_end, 4);
}

// After a heading's start tag, ending before `text`: a text with no tag in
// it and a heading's end tag with no attribute, taken in one go when the
// collector can (LinkCollector::plain_heading()), with what the states
// would do for them. Returns where reading goes on, after the end tag, or
// null.
const char* HtmlTokenizer::whole_plain_heading(const char* text, const char* end) {
  const char* const text_end = util::find_byte(text, end, '<');
  if (end - text_end < 5 || text_end[1] != '/' || lower(text_end[2]) != 'h' || text_end[3] < '1' ||
      text_end[3] > '6' || text_end[4] != '>' ||
      !collector_.plain_heading(rank_, std::string_view(text, static_cast<std::size_t>(text_end - text)))) {
    return nullptr;
  }
  return after_whole(text_end, 5);
}

// What the states leave after a whole link or heading read in one go: its
// end tag, of `length` bytes at `text_end`, the last tag read, and the text
// before it the last text.
const char* HtmlTokenizer::after_whole(const char* text_end, std::size_t length) {
  end_tag_ = true;
  new_tag();
  text_end_ = text_end;
  return text_end + length;
}

// A plain link tag at `p`, read in one go with what the states would do
// for it, and its text and end too when whole_plain_link() takes them;
// null for any other bytes.
const char* HtmlTokenizer::plain_link_start(const char* p, const char* end) {
  std::string_view href;
  const char* const close = plain_link_tag(p, end, &href);
  if (!close) return nullptr;
  if (const char* after = whole_plain_link(close, end, href)) return after;
  end_tag_ = false;
  tag_ = Tag::kA;
  new_tag();
  collector_.end_link();  // the next <a> ends an open link
  href_.length = aria_label_.length = title_.length = 0;
  href_.add_all(href.data(), href.size());
  href_seen_ = true;
  emit_tag();
  return close + 1;
}

// A tag at `p` that the states need not read: a plain link tag, "</a>", a
// heading's start or end tag whose attributes are of the forms
// attributes_end() reads (a heading keeps none), or one of no interest
// outside links and headings. Returns where reading goes on, or null.
const char* HtmlTokenizer::quick_tag(const char* p, const char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (left < 4) return nullptr;
  const bool end_tag = p[1] == '/';
  if (!end_tag && lower(p[1]) == 'a') {
    if (const char* after = plain_link_start(p, end)) return after;
  }
  const char* const name = p + 1 + end_tag;
  const char* after;
  if (end_tag && lower(name[0]) == 'a' && name[1] == '>') {
    tag_ = Tag::kA;
    after = name + 2;
  } else if (left >= static_cast<std::size_t>(end_tag) + 4 && lower(name[0]) == 'h' &&
             name[1] >= '1' && name[1] <= '6' && kEndsTagName(name[2])) {
    tag_ = Tag::kHeading;
    rank_ = name[1] - '0';
    after = name[2] == '>' ? name + 3 : attributes_end(name + 2, end);
    if (!after) return nullptr;
    if (!end_tag) {
      if (const char* const whole = whole_plain_heading(after, end)) return whole;
    }
  } else {
    return collector_.gathering() ? nullptr : tag_of_no_interest(p, end);
  }
  end_tag_ = end_tag;
  new_tag();
  emit_tag();
  return after;
}

}  // namespace parn
