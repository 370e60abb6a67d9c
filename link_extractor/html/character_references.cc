#include "link_extractor/html/character_references.h"

#include <cstdint>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/utf8.h"
#include "link_extractor/html/views.h"

namespace parn {

namespace {

struct NamedReference {
  char name[33];
  char characters[7];
};

#include "link_extractor/html/named_references.inc"

static_assert(kLongestReferenceName < sizeof NamedReference::name);
static_assert(kLongestReferenceName + 1 == kLongestNamedReference);

// The longest name that may go without its ";" ("frac34", "middot").
constexpr std::size_t kLongestLegacyName = 6;


// The characters the name stands for, or null when it is not in the table.
const char* named(std::string_view name) {
  const NamedReference* found = find_by_name(kNamedReferences, &NamedReference::name, name);
  return found ? found->characters : nullptr;
}

// What a numeric reference's number stands for: HTML reads the C1 controls
// as windows-1252 did, and no character, a surrogate and anything past
// U+10FFFF as U+FFFD.
std::uint32_t character_of_number(std::uint32_t number) {
  static constexpr std::uint16_t kC1[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return 0xFFFD;
  if (number >= 0x80 && number <= 0x9F) return kC1[number - 0x80];
  return number;
}

// Where the decoded characters go: the forms of a text or of a URL, white
// space made one space in a text.
class Writer {
 public:
  Writer(References kind, char* out, std::size_t room) : kind_(kind), out_(out), room_(room) {}

  // A byte of the page as it stands.
  void raw(char byte) {
    if (kind_ != References::kUrl) {
      if (is_space(byte)) return space();
      if (byte == '&') return put(markup_reference(byte));
    }
    put(std::string_view(&byte, 1));
  }
  // The characters a reference stands for, in UTF-8.
  void characters(std::string_view bytes) {
    if (kind_ == References::kUrl) return put(bytes);
    for (const char c : bytes) {
      const std::string_view reference = markup_reference(c);
      if (!reference.empty()) {
        put(reference);
      } else if (is_space(c)) {
        space();
      } else {
        put(std::string_view(&c, 1));
      }
    }
  }
  std::size_t length() const { return length_; }

 private:
  void space() {
    if (kind_ == References::kTextAsWritten) return put(" ");
    if (length_ > 0) space_pending_ = true;
  }
  void put(std::string_view form) {
    if (full_) return;
    const std::size_t need = form.size() + space_pending_;
    if (need > room_ - length_) {
      full_ = true;  // nothing after a form that did not fit, so none is split
      return;
    }
    if (space_pending_) out_[length_++] = ' ';
    space_pending_ = false;
    std::memcpy(out_ + length_, form.data(), form.size());
    length_ += form.size();
  }

  References kind_;
  char* out_;
  std::size_t room_;
  std::size_t length_ = 0;
  bool space_pending_ = false;
  bool full_ = false;
};

// Reads the numeric reference whose "&#" stands at `at`; returns where
// reading goes on, or `at` when no digit follows.
std::size_t numeric(std::string_view in, std::size_t at, Writer& out) {
  std::size_t p = at + 2;
  const bool hex = p < in.size() && (in[p] == 'x' || in[p] == 'X');
  if (hex) ++p;
  const std::size_t digits = p;
  std::uint32_t number = 0;
  for (; p < in.size(); ++p) {
    const char c = in[p];
    unsigned digit;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && is_hex_digit(c)) {
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    // Past U+10FFFF every number means the same.
    number = number > 0x10FFFF ? number : number * (hex ? 16 : 10) + digit;
  }
  if (p == digits) return at;
  if (p < in.size() && in[p] == ';') ++p;
  char bytes[4];
  out.characters(std::string_view(bytes, utf8::encode(character_of_number(number), bytes)));
  return p;
}

// Reads the named reference whose "&" stands at `at`; returns where
// reading goes on, or `at` when none of HTML's names begins there.
std::size_t named_reference(std::string_view in, std::size_t at, References kind, Writer& out) {
  std::size_t run = 0;
  while (at + 1 + run < in.size() && run <= kLongestReferenceName && is_alphanumeric(in[at + 1 + run])) ++run;
  const std::size_t after_run = at + 1 + run;
  // The longest name that matches: the whole run with its ";", or else a
  // legacy name without one.
  if (after_run < in.size() && in[after_run] == ';' && run < kLongestReferenceName) {
    if (const char* characters = named(slice(in, at + 1, run + 1))) {
      out.characters(characters);
      return after_run + 1;
    }
  }
  for (std::size_t length = run < kLongestLegacyName ? run : kLongestLegacyName; length >= 2; --length) {
    const char* characters = named(slice(in, at + 1, length));
    if (!characters) continue;
    const std::size_t next = at + 1 + length;
    // In an attribute, "&copy=" and "&copyright" are left as written, as
    // query strings are.
    if ((kind == References::kAttributeText || kind == References::kUrl) && next < in.size() &&
        (in[next] == '=' || is_alphanumeric(in[next]))) {
      return at;
    }
    out.characters(characters);
    return next;
  }
  return at;
}

}  // namespace

std::size_t decode_references(std::string_view in, References kind, char* out, std::size_t room) {
  Writer writer(kind, out, room);
  std::size_t at = 0;
  while (at < in.size()) {
    const char c = in[at];
    if (c == kTagBoundary) {
      ++at;
      continue;
    }
    if (c == '&' && at + 1 < in.size()) {
      const std::size_t next =
          in[at + 1] == '#' ? numeric(in, at, writer) : named_reference(in, at, kind, writer);
      if (next != at) {
        at = next;
        continue;
      }
    }
    writer.raw(c);
    ++at;
  }
  return writer.length();
}

}  // namespace parn
