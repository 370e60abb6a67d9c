#include "link_extractor/page_charset.h"

#include <cerrno>
#include <cstring>

#include "link_extractor/utf8.h"
#include "link_extractor/views.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace parn {

namespace {

struct CharsetLabel {
  char label[24];
  char iconv_name[16];
};

#include "link_extractor/charset_labels.inc"

constexpr char kWindows1252[] = "WINDOWS-1252";
constexpr dos::Format kUnknownCharset = "unknown charset (in): %s, read as windows-1252\n";
constexpr std::string_view kUtf16Mark = "*utf-16";
constexpr std::string_view kReplacementMark = "*replacement";

// windows-1252's characters 0x80 to 0x9F, 0 where it has none (as the C
// library's converter has it); 0xA0 to 0xFF are U+00A0 to U+00FF.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Converts windows-1252 from `from` into out[*length, room) as iconv_into()
// does, without iconv: the pages that declare it, most often as
// ISO-8859-1, are many, and opening the C library's converter loads a
// module and takes memory from the heap, which for a small page costs more
// than reading it.
bool windows_1252_into(const char*& from, std::size_t& left, char* out, std::size_t room,
                       std::size_t* length) {
  while (left > 0) {
    const unsigned char byte = static_cast<unsigned char>(*from);
    char bytes[3];
    std::size_t need = 1;
    if (byte < 0x80) {
      bytes[0] = static_cast<char>(byte);
    } else {
      const char16_t code = byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
      if (code == 0) {
        std::memcpy(bytes, utf8::kReplacement, need = utf8::kReplacementLength);
      } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        need = 2;
      } else {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        need = 3;
      }
    }
    if (room - *length < need) return false;
    std::memcpy(out + *length, bytes, need);
    *length += need;
    ++from;
    --left;
  }
  return true;
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_ignoring_case(std::string_view bytes, std::string_view start) {
  if (bytes.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (lower(bytes[i]) != start[i]) return false;
  }
  return true;
}

// The Encoding standard's "get an encoding": the label, without the white
// space around it and case aside, looked up. Returns the iconv name (see
// charset_labels.inc), or null for a label it does not know.
const char* iconv_name_of(std::string_view label) {
  while (!label.empty() && is_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_space(label.back())) label.remove_suffix(1);
  char lowered[sizeof CharsetLabel::label];
  if (label.size() >= sizeof lowered) return nullptr;
  for (std::size_t i = 0; i < label.size(); ++i) lowered[i] = lower(label[i]);
  const CharsetLabel* found = find_by_name(kCharsetLabels, &CharsetLabel::label, {lowered, label.size()});
  return found ? found->iconv_name : nullptr;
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

  // The iconv name of the charset of the first <meta> that declares a known
  // one, or null. A declaration with a label not known is passed over and
  // its label kept.
  const char* run();

 private:
  enum class Got : unsigned char { kAttribute, kNone, kEnd };

  Got attribute();
  const char* meta();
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

const char* Prescan::run() {
  while (!ended()) {
    const std::string_view here = slice(s_, p_);
    if (here.starts_with("<!--")) {
      const std::size_t end = s_.find("-->", p_ + 2);
      if (end == s_.npos) return nullptr;
      p_ = end + 3;
      continue;
    }
    if (starts_ignoring_case(here, "<meta") && here.size() > 5 && (is_space(here[5]) || here[5] == '/')) {
      p_ += 5;
      if (const char* found = meta()) return found;
      if (ended()) return nullptr;
    } else if (here.size() > 2 && here[0] == '<' &&
               (is_alpha(here[1]) || (here[1] == '/' && is_alpha(here[2])))) {
      // Another tag: its name, then its attributes, so that a quoted ">"
      // ends nothing.
      while (!ended() && !is_space(s_[p_]) && s_[p_] != '>') ++p_;
      Got got;
      while ((got = attribute()) == Got::kAttribute) {
      }
      if (got == Got::kEnd) return nullptr;
    } else if (here.starts_with("<!") || here.starts_with("</") || here.starts_with("<?")) {
      p_ = s_.find('>', p_ + 1);
      if (p_ == s_.npos) return nullptr;
    }
    ++p_;
  }
  return nullptr;
}

// The attributes of a <meta> from p_, and what they declare.
const char* Prescan::meta() {
  bool seen_http_equiv = false;
  bool seen_content = false;
  bool seen_charset = false;
  bool got_pragma = false;
  enum class Pragma : unsigned char { kNull, kNeeded, kNotNeeded } need_pragma = Pragma::kNull;
  bool charset_set = false;
  const char* charset = nullptr;
  char label[kPrescanLength];
  std::size_t label_length = 0;
  const auto declare = [&](std::string_view declared, Pragma pragma) {
    charset_set = true;
    charset = iconv_name_of(declared);
    std::memcpy(label, declared.data(), label_length = declared.size());
    need_pragma = pragma;
  };
  for (;;) {
    const Got got = attribute();
    if (got == Got::kEnd) return nullptr;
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
  if (need_pragma == Pragma::kNull || (need_pragma == Pragma::kNeeded && !got_pragma)) return nullptr;
  const std::string_view declared(label, label_length);
  if (!charset) {
    if (unknown_label.text[0] == '\0') unknown_label.keep(declared);
    return nullptr;
  }
  declared_label.keep(declared);
  return charset;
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

// Where the first byte of `bytes` that is not ASCII stands, or its size.
std::size_t first_high(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

}  // namespace

void PageCharset::find(std::string_view head) {
  kind_ = Kind::kFirstHigh;
  skip_ = 0;
  iconv_name_ = nullptr;
  carry_length_ = converted_length_ = 0;
  unknown_label.text[0] = declared_label.text[0] = '\0';
  if (head.starts_with(dos::kByteOrderMark)) {
    kind_ = Kind::kUtf8;
    skip_ = dos::kByteOrderMarkLength;
  } else if (head.starts_with("\xFE\xFF") || head.starts_with("\xFF\xFE")) {
    kind_ = Kind::kUtf16;
    dos::write_text(dos::messages(), "UTF-16 page not read (in)\n");
  } else {
    prescan_buffers = Prescan(slice(head, 0, kPrescanLength));
    const char* name = prescan_buffers.run();
    if (name) {
      const std::string_view found(name);
      if (found.empty() || found == kUtf16Mark) {
        kind_ = Kind::kUtf8;
      } else if (found == kReplacementMark) {
        kind_ = Kind::kNothing;
      } else {
        kind_ = Kind::kConverted;
        iconv_name_ = name;
      }
    } else if (unknown_label.text[0] != '\0') {
      kind_ = Kind::kConverted;
      iconv_name_ = kWindows1252;
      dos::write_format(dos::warnings(), kUnknownCharset, {unknown_label.text});
    }
  }
  // A bookmark file says so first thing.
  std::string_view rest = slice(head, skip_);
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  bookmark_file_ = starts_ignoring_case(rest, "<!doctype netscape-bookmark-file-1>");
}

bool PageCharset::open(const char* name) {
  if (std::strcmp(name, kWindows1252) == 0) {
    windows_1252_ = true;
    return true;
  }
  iconv_ = iconv_open("UTF-8", name);
  if (iconv_ != reinterpret_cast<iconv_t>(-1)) return true;
  iconv_ = nullptr;
  return false;
}

void PageCharset::begin(HtmlTokenizer* tokenizer) {
  tokenizer_ = tokenizer;
  if (kind_ != Kind::kConverted || open(iconv_name_) || iconv_name_ == kWindows1252) return;
  // A charset that iconv cannot convert is read as windows-1252 too.
  dos::write_format(dos::warnings(), kUnknownCharset, {declared_label.text});
  open(kWindows1252);
}

void PageCharset::convert_and_feed(std::string_view bytes) {
  if (kind_ == Kind::kConverted) {
    convert(bytes);
    flush();
  }
}

std::string_view PageCharset::field(std::string_view bytes, char* out, std::size_t room) {
  const std::size_t high = first_high(bytes);
  if (high == bytes.size()) return bytes;  // ASCII reads the same in both
  if (kind_ == Kind::kFirstHigh) {
    if (utf8::read(reinterpret_cast<const unsigned char*>(bytes.data() + high), bytes.size() - high).whole) {
      kind_ = Kind::kUtf8;
      return bytes;
    }
    kind_ = Kind::kFieldsInWindows1252;
    open(kWindows1252);
  }
  const char* from = bytes.data();
  std::size_t left = bytes.size();
  std::size_t length = 0;
  iconv_into(from, left, out, room, &length);
  return {out, length};
}

void PageCharset::flush() {
  if (converted_length_ == 0) return;
  tokenizer_->feed(std::string_view(converted_, converted_length_));
  converted_length_ = 0;
}

// Converts from `from` into out[*length, room) until `left` is 0 or only a
// cut character is left, every byte that begins no character as U+FFFD.
// Returns false when it stopped because the next character does not fit.
bool PageCharset::iconv_into(const char*& from, std::size_t& left, char* out, std::size_t room,
                             std::size_t* length) {
  if (windows_1252_) return windows_1252_into(from, left, out, room, length);
  while (left > 0) {
    if (!iconv_) {
      // No conversion at all (the C library has none installed): ASCII as
      // it is, every other byte U+FFFD.
      const bool ascii = static_cast<unsigned char>(*from) < 0x80;
      const std::size_t need = ascii ? 1 : utf8::kReplacementLength;
      if (room - *length < need) return false;
      std::memcpy(out + *length, ascii ? from : utf8::kReplacement, need);
      *length += need;
      ++from;
      --left;
      continue;
    }
    char* in = const_cast<char*>(from);
    char* to = out + *length;
    std::size_t free = room - *length;
    const std::size_t done = iconv(iconv_, &in, &left, &to, &free);
    *length = static_cast<std::size_t>(to - out);
    from = in;
    if (done != static_cast<std::size_t>(-1)) return true;
    if (errno == E2BIG) return false;
    if (errno != EILSEQ) return true;  // EINVAL: the bytes left begin a character
    // A byte that begins no character: U+FFFD, and on with the next one.
    if (room - *length < utf8::kReplacementLength) return false;
    std::memcpy(out + *length, utf8::kReplacement, utf8::kReplacementLength);
    *length += utf8::kReplacementLength;
    ++from;
    --left;
  }
  return true;
}

// Converts into converted_, handing it to the tokenizer whenever it is full.
void PageCharset::run_iconv(const char*& from, std::size_t& left) {
  while (!iconv_into(from, left, converted_, sizeof converted_, &converted_length_)) flush();
}

void PageCharset::put_replacement() {
  if (sizeof converted_ - converted_length_ < utf8::kReplacementLength) flush();
  std::memcpy(converted_ + converted_length_, utf8::kReplacement, utf8::kReplacementLength);
  converted_length_ += utf8::kReplacementLength;
}

void PageCharset::convert(std::string_view bytes) {
  const char* from = bytes.data();
  std::size_t left = bytes.size();
  if (carry_length_ > 0) {
    // The character cut at the end of the last stretch, ended by the bytes
    // of this one.
    const std::size_t kept = carry_length_;
    const std::size_t take = left < sizeof carry_ - kept ? left : sizeof carry_ - kept;
    std::memcpy(carry_ + kept, from, take);
    const char* in = carry_;
    std::size_t carried = kept + take;
    run_iconv(in, carried);
    const std::size_t used = static_cast<std::size_t>(in - carry_);
    if (used >= kept) {
      carry_length_ = 0;
      from += used - kept;
      left -= used - kept;
    } else if (take == left) {
      std::memmove(carry_, in, carried);
      carry_length_ = carried;
      return;
    } else {
      // No character is that long: the cut bytes stand for one U+FFFD.
      put_replacement();
      carry_length_ = 0;
    }
  }
  run_iconv(from, left);
  if (left > 0) {
    if (left > sizeof carry_) {
      put_replacement();
    } else {
      std::memcpy(carry_, from, carry_length_ = left);
    }
  }
}

void PageCharset::finish() {
  if (kind_ == Kind::kConverted) {
    if (carry_length_ > 0) put_replacement();  // a character cut by the end
    carry_length_ = 0;
    flush();
  }
  // The fields the tokenizer ends now may still need converting.
  tokenizer_->finish();
  if (iconv_) {
    iconv_close(iconv_);
    iconv_ = nullptr;
  }
  windows_1252_ = false;
}

}  // namespace parn
