#include "link_extractor/html/page_sniff.h"

#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/views.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace parn {

namespace {

using encoding::Encoding;

constexpr dos::Format kUnknownCharset = "unknown charset (in): %s, read as windows-1252\n";

bool starts_ignoring_case(std::string_view bytes, std::string_view start) {
  if (bytes.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (lower(bytes[i]) != start[i]) return false;
  }
  return true;
}

// The Encoding standard's "get an encoding" for a <meta>'s label, as HTML
// takes it: a UTF-16 label is UTF-8, x-user-defined is windows-1252.
// Returns false for a label it does not know.
bool encoding_of(std::string_view label, Encoding* found) {
  if (!encoding::find_encoding(label, found)) return false;
  if (*found == Encoding::kUtf16Be || *found == Encoding::kUtf16Le) *found = Encoding::kUtf8;
  if (*found == Encoding::kXUserDefined) *found = Encoding::kWindows1252;
  return true;
}

// Labels the page declared, kept for a warning: their printable ASCII, the
// rest as "?", cut short. The first label not known, and the label of the
// charset taken.
struct Label {
  char text[41];
  void keep(std::string_view label) {
    std::size_t n = 0;
    for (const char c : label) {
      if (n + 1 == sizeof text) break;
      text[n++] = c > ' ' && c < '\x7f' ? c : '?';
    }
    text[n] = '\0';
    if (n == 0) std::memcpy(text, "\"\"", 3);
  }
};
Label unknown_label;
Label declared_label;

// HTML's prescan of a page's first bytes for the <meta> that declares its
// charset: comments, other tags and their quoted attributes passed over.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : s_(bytes) {}

  // Finds the charset of the first <meta> that declares a known one; false
  // when none does. A declaration with a label not known is passed over and
  // its label kept.
  bool run(Encoding* found);

 private:
  enum class Got : unsigned char { kAttribute, kNone, kEnd };

  Got attribute();
  bool meta(Encoding* found);
  static std::string_view charset_in_content(std::string_view content);

  bool ended() const { return p_ >= s_.size(); }

  std::string_view s_;
  std::size_t p_ = 0;
  // The attribute just read, its name and value in lower case.
  char name_[kPrescanLength];
  std::size_t name_length_ = 0;
  char value_[kPrescanLength];
  std::size_t value_length_ = 0;
};

bool Prescan::run(Encoding* found) {
  while (!ended()) {
    const std::string_view here = slice(s_, p_);
    if (here.starts_with("<!--")) {
      const std::size_t end = s_.find("-->", p_ + 2);
      if (end == s_.npos) return false;
      p_ = end + 3;
      continue;
    }
    if (starts_ignoring_case(here, "<meta") && here.size() > 5 && (is_space(here[5]) || here[5] == '/')) {
      p_ += 5;
      if (meta(found)) return true;
      if (ended()) return false;
    } else if (here.size() > 2 && here[0] == '<' &&
               (is_letter(here[1]) || (here[1] == '/' && is_letter(here[2])))) {
      // Another tag: its name, then its attributes, so that a quoted ">"
      // ends nothing.
      while (!ended() && !is_space(s_[p_]) && s_[p_] != '>') ++p_;
      Got got;
      while ((got = attribute()) == Got::kAttribute) {
      }
      if (got == Got::kEnd) return false;
    } else if (here.starts_with("<!") || here.starts_with("</") || here.starts_with("<?")) {
      p_ = s_.find('>', p_ + 1);
      if (p_ == s_.npos) return false;
    }
    ++p_;
  }
  return false;
}

// The attributes of a <meta> from p_, and what they declare.
bool Prescan::meta(Encoding* found) {
  bool seen_http_equiv = false;
  bool seen_content = false;
  bool seen_charset = false;
  bool got_pragma = false;
  enum class Pragma : unsigned char { kNull, kNeeded, kNotNeeded } need_pragma = Pragma::kNull;
  bool charset_set = false;
  bool known = false;
  char label[kPrescanLength];
  std::size_t label_length = 0;
  const auto declare = [&](std::string_view declared, Pragma pragma) {
    charset_set = true;
    known = encoding_of(declared, found);
    std::memcpy(label, declared.data(), label_length = declared.size());
    need_pragma = pragma;
  };
  for (;;) {
    const Got got = attribute();
    if (got == Got::kEnd) return false;
    if (got == Got::kNone) break;
    const std::string_view name(name_, name_length_);
    const std::string_view value(value_, value_length_);
    if (name == "http-equiv" && !seen_http_equiv) {
      seen_http_equiv = true;
      got_pragma = got_pragma || value == "content-type";
    } else if (name == "content" && !seen_content) {
      seen_content = true;
      const std::string_view found = charset_in_content(value);
      if (!charset_set && found.data()) declare(found, Pragma::kNeeded);
    } else if (name == "charset" && !seen_charset) {
      seen_charset = true;
      declare(value, Pragma::kNotNeeded);
    }
  }
  if (need_pragma == Pragma::kNull || (need_pragma == Pragma::kNeeded && !got_pragma)) return false;
  const std::string_view declared(label, label_length);
  if (!known) {
    if (unknown_label.text[0] == '\0') unknown_label.keep(declared);
    return false;
  }
  declared_label.keep(declared);
  return true;
}

// The label after "charset=" in a content attribute's value, quoted or up
// to a space or ";"; a null view when there is none.
std::string_view Prescan::charset_in_content(std::string_view content) {
  std::size_t p = 0;
  for (;;) {
    p = content.find("charset", p);
    if (p == content.npos) return {};
    p += 7;
    while (p < content.size() && is_space(content[p])) ++p;
    if (p >= content.size() || content[p] != '=') continue;
    ++p;
    while (p < content.size() && is_space(content[p])) ++p;
    if (p >= content.size()) return {};
    if (content[p] == '"' || content[p] == '\'') {
      const std::size_t end = content.find(content[p], p + 1);
      if (end == content.npos) return {};
      return slice(content, p + 1, end - p - 1);
    }
    std::size_t end = p;
    while (end < content.size() && !is_space(content[end]) && content[end] != ';') ++end;
    return slice(content, p, end - p);
  }
}

// HTML's "get an attribute": the next attribute from p_, its name and value
// lower-cased; kNone at the tag's ">", kEnd at the end of the bytes.
Prescan::Got Prescan::attribute() {
  name_length_ = value_length_ = 0;
  while (!ended() && (is_space(s_[p_]) || s_[p_] == '/')) ++p_;
  if (ended()) return Got::kEnd;
  if (s_[p_] == '>') return Got::kNone;
  // The name, up to "=", a space, "/" or ">".
  for (;;) {
    if (ended()) return Got::kEnd;
    const char c = s_[p_];
    if (c == '=' && name_length_ > 0) break;
    if (is_space(c)) {
      while (!ended() && is_space(s_[p_])) ++p_;
      if (ended()) return Got::kEnd;
      if (s_[p_] != '=') return Got::kAttribute;
      break;
    }
    if (c == '/' || c == '>') return Got::kAttribute;
    name_[name_length_++] = lower(c);
    ++p_;
  }
  ++p_;  // the "="
  while (!ended() && is_space(s_[p_])) ++p_;
  if (ended()) return Got::kEnd;
  const char first = s_[p_];
  if (first == '"' || first == '\'') {
    for (++p_; !ended(); ++p_) {
      if (s_[p_] == first) {
        ++p_;
        return Got::kAttribute;
      }
      value_[value_length_++] = lower(s_[p_]);
    }
    return Got::kEnd;
  }
  if (first == '>') return Got::kAttribute;
  for (; !ended(); ++p_) {
    if (is_space(s_[p_]) || s_[p_] == '>') return Got::kAttribute;
    value_[value_length_++] = lower(s_[p_]);
  }
  return Got::kEnd;
}

Prescan prescan_buffers("");

}  // namespace

void warn_unknown_charset(const char* label) {
  dos::write_format(dos::warnings(), kUnknownCharset, {label});
}

PageSniff sniff_page(std::string_view head) {
  PageSniff page;
  unknown_label.text[0] = declared_label.text[0] = '\0';
  if (head.starts_with(dos::kByteOrderMark)) {
    page.encoding = PageEncoding::kUtf8;
    page.mark_length = dos::kByteOrderMarkLength;
  } else if (head.starts_with("\xFE\xFF") || head.starts_with("\xFF\xFE")) {
    page.encoding = PageEncoding::kUtf16;
  } else {
    prescan_buffers = Prescan(slice(head, 0, kPrescanLength));
    Encoding found;
    if (prescan_buffers.run(&found)) {
      if (found == Encoding::kUtf8) {
        page.encoding = PageEncoding::kUtf8;
      } else if (found == Encoding::kReplacement) {
        page.encoding = PageEncoding::kReplacement;
      } else {
        page.encoding = PageEncoding::kDeclared;
        page.charset = found;
        page.label = declared_label.text;
      }
    } else if (unknown_label.text[0] != '\0') {
      page.encoding = PageEncoding::kDeclared;
      page.charset = Encoding::kWindows1252;
      page.label = unknown_label.text;
      warn_unknown_charset(unknown_label.text);
    }
  }
  // A bookmark file says so first thing.
  std::string_view rest = slice(head, page.mark_length);
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  if (starts_ignoring_case(rest, "<!doctype netscape-bookmark-file-1>")) page.format = PageFormat::kBookmarkFile;
  return page;
}

}  // namespace parn
