// The attributes of a browser's bookmarks in a URL list: the third field of
// a link line or an include line (url_list/url_list_format.h), after a
// second TAB, as a bookmark file writes them:
//
//   Team wiki<TAB>https://example.org/wiki<TAB>ADD_DATE="1700000001" TAGS="docs,team"
//
// The field is read as attributes only when the whole of it is NAME="VALUE"
// pairs, one or more spaces between two, none before the first or after
// the last, each name one of kAttributeNames that the line's kind may hold
// and given once, each value inert (value_is_inert()). Any other third
// field is part of the href field, as in a list without attributes. The
// link extractor writes only such fields; the bookmark maker writes the
// attributes into a Netscape bookmark file in the order of kAttributeNames,
// which is the order browsers' exporters write them in.
#ifndef URL_LIST_ATTRIBUTES_H_
#define URL_LIST_ATTRIBUTES_H_

#include <cstddef>
#include <iterator>
#include <string_view>

namespace url_list {

// What a value may be, beside inert.
enum class ValueKind : unsigned char {
  kDate,      // seconds since 1970: 1 to 20 digits
  kText,      // any inert text (tags, a keyword, POST data, a charset)
  kIconUrl,   // the icon's address, not empty: no script, no data: URI but an image's
  kIconData,  // the icon itself: a data:image/ URI
  kMark,      // a root's mark: "true"
};

// Which lines may hold a name: a link line's bookmark, an include line's
// folder, or both.
enum class Holder : unsigned char { kBookmark = 1, kFolder = 2, kBoth = 3 };

struct AttributeName {
  std::string_view name;
  ValueKind kind;
  Holder holder;
};

// Every name a URL list keeps, in the order browsers write them.
inline constexpr AttributeName kAttributeNames[] = {
    {"ADD_DATE", ValueKind::kDate, Holder::kBoth},
    {"LAST_MODIFIED", ValueKind::kDate, Holder::kBoth},
    {"ICON_URI", ValueKind::kIconUrl, Holder::kBookmark},
    {"ICON", ValueKind::kIconData, Holder::kBookmark},
    {"SHORTCUTURL", ValueKind::kText, Holder::kBookmark},
    {"POST_DATA", ValueKind::kText, Holder::kBookmark},
    {"LAST_CHARSET", ValueKind::kText, Holder::kBookmark},
    {"TAGS", ValueKind::kText, Holder::kBookmark},
    {"PERSONAL_TOOLBAR_FOLDER", ValueKind::kMark, Holder::kFolder},
    {"UNFILED_BOOKMARKS_FOLDER", ValueKind::kMark, Holder::kFolder},
};
inline constexpr int kAttributeCount = static_cast<int>(std::size(kAttributeNames));

// The order the link extractor writes them in: the icons, which are long,
// last, out of the reader's way.
inline constexpr int kListOrder[kAttributeCount] = {0, 1, 4, 5, 6, 7, 8, 9, 2, 3};

// The index in kAttributeNames of `name`, upper case as written, or -1.
constexpr int attribute_index(std::string_view name) {
  for (int i = 0; i < kAttributeCount; ++i) {
    if (kAttributeNames[i].name == name) return i;
  }
  return -1;
}

constexpr bool holds(Holder holder, Holder wanted) {
  return (static_cast<unsigned>(holder) & static_cast<unsigned>(wanted)) != 0;
}

namespace attributes_internal {

// The references a value may hold, for the characters a bookmark file
// writes as references.
inline constexpr std::string_view kReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The `length` bytes of `text` from `at`, which must lie in it: a view made
// with no test that could throw, which the programs do not link.
constexpr std::string_view part(std::string_view text, std::size_t at, std::size_t length) {
  return {text.data() + at, length};
}

constexpr bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// True when `text` is all digits, 1 to 20 of them.
constexpr bool is_date(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// True when the URL `text` would run a script or show a page of its own
// where an icon is looked for: a javascript: or vbscript: URL, or a data:
// URI that is no image.
constexpr bool is_live_url(std::string_view text) {
  return starts_with_folded(text, "javascript:") || starts_with_folded(text, "vbscript:") ||
         (starts_with_folded(text, "data:") && !starts_with_folded(text, "data:image/"));
}

}  // namespace attributes_internal

// True when `value`, as it stands between double quotes, can be written into
// a bookmark file as the value of the attribute `index` and does nothing
// there but be that value: no control byte, no '"', '<' or '>', and an '&'
// only as one of the five references a bookmark file writes ("&amp;",
// "&lt;", "&gt;", "&quot;", "&#39;"); and of the name's ValueKind.
constexpr bool value_is_inert(int index, std::string_view value) {
  using namespace attributes_internal;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(value[at]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>') return false;
    if (c != '&') continue;
    bool known = false;
    for (const std::string_view reference : kReferences) {
      if (part(value, at, value.size() - at).starts_with(reference)) known = true;
    }
    if (!known) return false;
  }
  switch (kAttributeNames[index].kind) {
    case ValueKind::kDate:
      return is_date(value);
    case ValueKind::kText:
      return true;
    case ValueKind::kIconUrl:
      return !value.empty() && !is_live_url(value);
    case ValueKind::kIconData:
      return starts_with_folded(value, "data:image/");
    case ValueKind::kMark:
      return value == "true";
  }
  return false;
}

// The attributes of one line, each value a view into the line, its data
// null when the line does not hold it; when `any` is false, the line holds
// none and the views are of no use (a line without attributes, the common
// one, sets no more than that).
struct Attributes {
  bool any = false;
  const char* data[kAttributeCount];
  std::size_t size[kAttributeCount];

  bool has(int index) const { return any && data[index] != nullptr; }
  std::string_view value(int index) const { return {data[index], size[index]}; }
};

// Reads `field` as the attributes of a line whose kind is `holder` (kBookmark
// or kFolder) into `attributes`. Returns false when it is not such a field
// (the header's rules); `attributes` is then of no use, and its `any` is
// to be cleared.
constexpr bool read_attributes(std::string_view field, Holder holder, Attributes* attributes) {
  using attributes_internal::part;
  *attributes = Attributes();
  for (int i = 0; i < kAttributeCount; ++i) attributes->data[i] = nullptr, attributes->size[i] = 0;
  attributes->any = true;
  std::size_t at = 0;
  if (field.empty()) return false;
  while (at < field.size()) {
    if (at > 0) {
      if (field[at] != ' ') return false;
      while (at < field.size() && field[at] == ' ') ++at;
      if (at == field.size()) return false;  // spaces after the last
    }
    const std::size_t equals = field.find('=', at);
    if (equals == field.npos || equals + 1 >= field.size() || field[equals + 1] != '"') return false;
    const int index = attribute_index(part(field, at, equals - at));
    if (index < 0 || !holds(kAttributeNames[index].holder, holder) || attributes->has(index)) {
      return false;
    }
    const std::size_t value_at = equals + 2;
    const std::size_t close = field.find('"', value_at);
    if (close == field.npos) return false;
    const std::string_view value = part(field, value_at, close - value_at);
    if (!value_is_inert(index, value)) return false;
    attributes->data[index] = value.data();
    attributes->size[index] = value.size();
    at = close + 1;
  }
  return true;
}

}  // namespace url_list

#endif  // URL_LIST_ATTRIBUTES_H_
