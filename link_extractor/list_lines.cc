#include "link_extractor/list_lines.h"

#include <algorithm>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/utf8.h"
#include "link_extractor/html/views.h"

namespace parn::list_lines {

namespace {

enum class Field : unsigned char { kText, kUrl };

// The bytes that copy_safely() writes in another form, or looks at with
// those after them, for each kind of field and markup: every other byte is
// copied as it stands.
struct SafeForms {
  bool looked_at[2][2][256] = {};
  constexpr SafeForms() {
    for (int kind = 0; kind < 2; ++kind) {
      for (int markup = 0; markup < 2; ++markup) {
        bool* const looked = looked_at[kind][markup];
        for (int c = 0; c < 256; ++c) looked[c] = breaks_line(static_cast<char>(c));
        if (static_cast<Markup>(markup) != Markup::kEscaped) continue;
        for (int c = 0; c < 0x20; ++c) looked[c] = true;
        looked[0x7F] = true;
        for (int c = 0x80; c < 256; ++c) looked[c] = true;
        looked['<'] = looked['>'] = looked['&'] = true;
        if (static_cast<Field>(kind) == Field::kUrl) looked['"'] = true;
      }
    }
  }
};
constexpr SafeForms kSafeForms;

// True when a control character stands at `at` in `field`, a modern
// mode's field in UTF-8: a C0 control, DEL or a C1 control (U+0080 to
// U+009F), which a terminal may take for a command; `*length` is then its
// length in bytes.
bool is_control(std::string_view field, std::size_t at, std::size_t* length) {
  const auto byte = static_cast<unsigned char>(field[at]);
  if (byte < 0x20 || byte == 0x7F) {
    *length = 1;
    return true;
  }
  if (byte == 0xC2 && at + 1 < field.size() && static_cast<unsigned char>(field[at + 1]) < 0xA0 &&
      static_cast<unsigned char>(field[at + 1]) >= 0x80) {
    *length = 2;
    return true;
  }
  return false;
}

// `bytes` as percent escapes ("%1B") in `to`, which holds three bytes for
// each.
std::string_view percent_escaped(std::string_view bytes, char* to) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t length = 0;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    to[length++] = '%';
    to[length++] = kHex[code >> 4];
    to[length++] = kHex[code & 15];
  }
  return {to, length};
}

// Copies `field` to `to` as a list line holds it, at most `room` bytes of it,
// the form of each byte (in the modern mode, of each character and
// reference) whole or not at all; returns the bytes written.
std::size_t copy_safely(std::string_view field, Field kind, Markup markup, char* to,
                        std::size_t room) {
  const bool* const looked_at = kSafeForms.looked_at[static_cast<int>(kind)][static_cast<int>(markup)];
  std::size_t length = 0;
  for (std::size_t at = 0; at < field.size();) {
    // The bytes up to the next one that needs a look, as they stand.
    std::size_t plain = at;
    while (plain < field.size() && !looked_at[static_cast<unsigned char>(field[plain])]) ++plain;
    if (plain > at) {
      const std::size_t count = std::min(plain - at, room - length);
      std::memcpy(to + length, field.data() + at, count);
      length += count;
      at += count;
      if (at < plain) break;
      continue;
    }
    const char byte = field[at];
    std::string_view form(&byte, 1);
    std::size_t taken = 1;
    char escape[6];
    if (breaks_line(byte)) {
      form = kind == Field::kText ? " " : "";
    } else if (markup == Markup::kEscaped && is_control(field, at, &taken)) {
      form = kind == Field::kText ? std::string_view(" ") : percent_escaped(slice(field, at, taken), escape);
    } else if (markup == Markup::kEscaped) {
      if (byte == '<' || byte == '>' || (byte == '"' && kind == Field::kUrl)) {
        form = markup_reference(byte);
      }
      if (byte == '&') {
        // A reference the field holds ("&amp;" to "&quot;") is one form.
        const std::size_t semicolon = slice(field, at, 6).find(';');
        if (semicolon != field.npos) {
          taken = semicolon + 1;
          form = slice(field, at, taken);
        }
      }
      if (static_cast<unsigned char>(byte) >= 0x80) {
        const utf8::Sequence sequence = utf8::read(
            reinterpret_cast<const unsigned char*>(field.data() + at), field.size() - at);
        taken = sequence.length;
        form = sequence.whole ? slice(field, at, taken) : std::string_view(utf8::kReplacement);
      }
    }
    if (form.size() > room - length) break;
    std::memcpy(to + length, form.data(), form.size());
    length += form.size();
    at += taken;
  }
  return length;
}

// True when `field` is UTF-8 throughout, and holds no C1 control.
bool is_utf8(std::string_view field) {
  const auto* p = reinterpret_cast<const unsigned char*>(field.data());
  const auto* const end = p + field.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const utf8::Sequence sequence = utf8::read(p, static_cast<std::size_t>(end - p));
    if (!sequence.whole || (p[0] == 0xC2 && p[1] < 0xA0)) return false;
    p += sequence.length;
  }
  return true;
}

// In the modern mode, fields whose only bytes that need a look are those of
// UTF-8 characters, as in every page in another script: written as they
// stand.
bool is_plain_utf8(std::string_view text, std::string_view url) {
  return !util::holds_control<'<', '>', '\x7f'>(text) && !util::holds_control<'"', '<', '>', '\x7f'>(url) &&
         is_utf8(text) && is_utf8(url);
}

// The fields of the line being made safe; touched only by the lines that
// need it.
char safe_fields[kLinkRoom];

// A text as a list line holds it in `room` bytes: as it stands when it may,
// else made safe in safe_fields.
std::string_view safe_text(std::string_view text, Markup markup, std::size_t room) {
  if (markup == Markup::kEscaped && text.size() <= room && is_plain_utf8(text, {})) return text;
  return {safe_fields, copy_safely(text, Field::kText, markup, safe_fields, room)};
}

}  // namespace

void write_link_line_carefully(dos::Stream* out, std::string_view text, std::string_view url,
                               Markup markup) {
  if (markup == Markup::kEscaped && text.size() + url.size() <= kLinkRoom && is_plain_utf8(text, url)) {
    return dos::write_fields<url_list::kLinkLine>(out, text, url);
  }
  // The URL takes its room first, so that the text is the one cut.
  const std::size_t url_length = copy_safely(url, Field::kUrl, markup, safe_fields, kLinkRoom);
  char* const text_at = safe_fields + url_length;
  const std::size_t text_length =
      copy_safely(text, Field::kText, markup, text_at, kLinkRoom - url_length);
  dos::write_fields<url_list::kLinkLine>(out, std::string_view(text_at, text_length),
                                         std::string_view(safe_fields, url_length));
}

void write_heading_line_carefully(dos::Stream* out, dos::Stream* log, std::string_view text,
                                  Markup markup) {
  const std::string_view safe = safe_text(text, markup, kHeadingRoom);
  dos::write_fields<url_list::kIncludePlaceholder>(out, safe);
  if (log) dos::write_fields<url_list::kIncludePlaceholder>(log, safe);
}

}  // namespace parn::list_lines

namespace parn {

namespace {

// The attributes of a third field that fit `room` bytes: the field up to
// the end of its last attribute that fits. A value holds no '"', so each
// '"' that a space follows, or the field's last, ends an attribute.
std::string_view fitting_attributes(std::string_view attributes, std::size_t room) {
  if (attributes.size() <= room) return attributes;
  const std::size_t end = slice(attributes, 0, room + 1).rfind("\" ");
  return end == attributes.npos ? std::string_view() : slice(attributes, 0, end + 1);
}

}  // namespace

void write_folder_line(dos::Stream* out, dos::Stream* log, std::string_view text, std::string_view name,
                       std::string_view attributes) {
  const std::string_view safe = list_lines::safe_text(text, Markup::kEscaped, list_lines::kHeadingRoom - name.size());
  const std::size_t used = safe.size() + name.size();
  // The attributes take what the text and name leave, beside their TAB.
  attributes = fitting_attributes(attributes, used < list_lines::kHeadingRoom ? list_lines::kHeadingRoom - used - 1 : 0);
  for (dos::Stream* to : {out, log}) {
    if (!to) continue;
    if (attributes.empty()) {
      dos::write_fields<url_list::kIncludeLine>(to, safe, name);
    } else {
      dos::write_fields<url_list::kAttributedIncludeLine>(to, safe, name, attributes);
    }
  }
}

void write_attributed_link_line(dos::Stream* out, std::string_view text, std::string_view url,
                                std::string_view attributes) {
  using list_lines::kLinkRoom;
  using list_lines::safe_fields;
  // The URL takes its room first, then the text, then the attributes.
  const std::size_t url_length = list_lines::copy_safely(url, list_lines::Field::kUrl, Markup::kEscaped,
                                                         safe_fields, kLinkRoom - 1);
  char* const text_at = safe_fields + url_length;
  const std::size_t text_length = list_lines::copy_safely(text, list_lines::Field::kText, Markup::kEscaped,
                                                          text_at, kLinkRoom - 1 - url_length);
  attributes = fitting_attributes(attributes, kLinkRoom - 1 - url_length - text_length);
  const std::string_view safe_text(text_at, text_length);
  const std::string_view safe_url(safe_fields, url_length);
  // With no room for them, the line is the one without them.
  if (attributes.empty()) return write_link_line<Markup::kEscaped>(out, text, url);
  dos::write_fields<url_list::kAttributedLinkLine>(out, safe_text, safe_url, attributes);
}

void write_text_line(dos::Stream* out, const dos::Format& line, std::string_view text) {
  // The room beside a TAB, the longest of their directives and a newline.
  constexpr std::size_t kRoom =
      kLongestListLine - 2 -
      std::max({url_list::kDescriptionDirective.size(), url_list::kTitleDirective.size(),
                url_list::kHeadingDirective.size()});
  dos::write_format(out, line, {list_lines::safe_text(text, Markup::kEscaped, kRoom)});
}

}  // namespace parn
