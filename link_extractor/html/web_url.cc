#include "link_extractor/html/web_url.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/utf8.h"
#include "link_extractor/html/views.h"
#include "util/decimal.h"

namespace parn {

namespace {

unsigned hex_value(char c) {
  return is_digit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The default port of a special scheme, or -1.
long default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool is_special(std::string_view scheme) { return default_port(scheme) >= 0 || scheme == "file"; }

bool is_single_dot(std::string_view segment) {
  return segment == "." || equal_ignoring_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equal_ignoring_case(segment, ".%2e") || equal_ignoring_case(segment, "%2e.") ||
         equal_ignoring_case(segment, "%2e%2e");
}

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_letter(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(slice(s, 0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Code points no host may hold; a domain holds no C0 control, "%" or DEL
// either.
bool is_forbidden_in_host(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_in_domain(char c) {
  return is_forbidden_in_host(c) || static_cast<unsigned char>(c) < 0x20 || c == '%' || c == '\x7f';
}

// An IPv6 address's eight pieces, parsed as the URL standard's IPv6 parser
// parses the text between the brackets (an IPv4 address in the last two
// pieces, "::" once); false where a browser finds no address.
bool ipv6_pieces(std::string_view s, std::uint16_t pieces[8]) {
  for (int i = 0; i < 8; ++i) pieces[i] = 0;
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto c = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  if (c(p) == ':') {
    if (c(p + 1) != ':') return false;
    p += 2;
    compress = ++piece;
  }
  while (p < s.size()) {
    if (piece == 8) return false;
    if (c(p) == ':') {
      if (compress >= 0) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < s.size() && is_hex_digit(c(p))) {
      value = value * 16 + hex_value(c(p));
      ++p;
      ++length;
    }
    if (c(p) == '.') {
      // The last 32 bits as an IPv4 address: four decimal numbers.
      if (length == 0) return false;
      p -= length;
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (p < s.size()) {
        int number = -1;
        if (numbers_seen > 0) {
          if (c(p) != '.' || numbers_seen >= 4) return false;
          ++p;
        }
        if (!is_digit(c(p))) return false;
        while (is_digit(c(p))) {
          const int digit = c(p) - '0';
          if (number == -1) {
            number = digit;
          } else if (number == 0) {
            return false;  // a leading zero
          } else {
            number = number * 10 + digit;
          }
          if (number > 255) return false;
          ++p;
        }
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (c(p) == ':') {
      ++p;
      if (p >= s.size()) return false;
    } else if (p < s.size()) {
      return false;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress >= 0) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      const std::uint16_t kept = pieces[piece];
      pieces[piece] = pieces[compress + swaps - 1];
      pieces[compress + swaps - 1] = kept;
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return false;
  }
  return true;
}

// The code points a label that IDNA decodes from "xn--" may not hold, as
// far as they are known without UTS 46's table: C1 controls, surrogates,
// noncharacters, private use, the specials, and the code points UTS 46
// ignores or maps away (soft hyphen, zero width space, word joiner, byte
// order mark, variation selectors and the like).
bool is_refused_in_label(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180F) ||
         c == 0x200B || (c >= 0x2060 && c <= 0x2064) || (c >= 0xD800 && c <= 0xDFFF) ||
         (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFD) || (c & 0xFFFE) == 0xFFFE || c >= 0xF0000;
}

// True when `label`, the part of a host's label after "xn--", is Punycode
// (RFC 3492) for a label IDNA takes: it decodes, to at least one code
// point and at most 63 (a DNS label's most), none of them refused
// (is_refused_in_label()), and a zero width joiner or non-joiner only
// after a character of an Indic script (from U+0900), where a virama may
// stand.
bool is_idna_label(std::string_view label) {
  constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  constexpr std::uint32_t kMax = 0x7FFFFFFF;
  char32_t out[63];
  std::uint32_t count = 0;
  const std::size_t delimiter = label.rfind('-');
  std::size_t in = 0;
  if (delimiter != label.npos && delimiter > 0) {
    // The basic code points, before the last "-": ASCII.
    if (delimiter > sizeof out / sizeof out[0]) return false;
    for (; in < delimiter; ++in) {
      if (static_cast<unsigned char>(label[in]) >= 0x80) return false;
      out[count++] = static_cast<unsigned char>(label[in]);
    }
    in = delimiter + 1;
  }
  const auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
      delta /= kBase - kTMin;
      k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  std::uint32_t n = 0x80, i = 0, bias = 72;
  while (in < label.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= label.size()) return false;
      const char c = label[in++];
      std::uint32_t digit;
      if (is_digit(c)) {
        digit = static_cast<std::uint32_t>(c - '0') + 26;
      } else if (is_letter(c)) {
        digit = static_cast<std::uint32_t>(lower(c) - 'a');
      } else {
        return false;
      }
      if (digit > (kMax - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return false;
      w *= kBase - t;
    }
    if (count == sizeof out / sizeof out[0]) return false;
    bias = adapt(i - old_i, count + 1, old_i == 0);
    if (i / (count + 1) > kMax - n) return false;
    n += i / (count + 1);
    i %= count + 1;
    if (n > 0x10FFFF) return false;
    for (std::uint32_t j = count; j > i; --j) out[j] = out[j - 1];
    out[i++] = n;
    ++count;
  }
  if (count == 0) return false;
  for (std::uint32_t j = 0; j < count; ++j) {
    if (is_refused_in_label(out[j])) return false;
    if ((out[j] == 0x200C || out[j] == 0x200D) && (j == 0 || out[j - 1] < 0x900)) return false;
  }
  return true;
}

// True when a domain, percent escapes decoded and in lower case, is one a
// browser's host parser takes, as far as this parser checks it: UTF-8
// throughout, no U+FFFD, and every label that begins "xn--" IDNA's
// (is_idna_label()). The mapping of the other labels that are not ASCII
// is left to whoever reads the URL.
bool is_domain(std::string_view domain) {
  for (std::size_t at = 0; at < domain.size();) {
    const unsigned char byte = static_cast<unsigned char>(domain[at]);
    if (byte < 0x80) {
      ++at;
      continue;
    }
    const utf8::Sequence sequence =
        utf8::read(reinterpret_cast<const unsigned char*>(domain.data() + at), domain.size() - at);
    if (!sequence.whole || domain.substr(at, sequence.length) == utf8::kReplacement) return false;
    at += sequence.length;
  }
  for (;;) {
    const std::size_t dot = domain.find('.');
    const std::string_view label = slice(domain, 0, dot);
    if (label.starts_with("xn--") && !is_idna_label(slice(label, 4))) return false;
    if (dot == domain.npos) return true;
    domain.remove_prefix(dot + 1);
  }
}

// One number of an IPv4 address: decimal, "0x" hex or "0" octal. Sets
// `value` (capped past 2^32); false when it is none.
bool ipv4_number(std::string_view part, std::uint64_t* value) {
  if (part.empty()) return false;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t number = 0;
  for (const char c : part) {
    const bool fits = radix == 16 ? is_hex_digit(c) : is_digit(c) && static_cast<unsigned>(c - '0') < radix;
    if (!fits) return false;
    if (number <= 0xFFFFFFFFu) number = number * radix + hex_value(c);
  }
  *value = number;
  return true;
}

// The parts of a host between its dots, a last empty one dropped; more than
// an IPv4 address has are too many.
struct Labels {
  std::string_view parts[4];
  std::size_t count = 0;
  bool too_many = false;
};

Labels labels_of(std::string_view host) {
  Labels labels;
  if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  for (;;) {
    const std::size_t dot = host.find('.');
    if (labels.count == 4) {
      labels.too_many = true;
      return labels;
    }
    labels.parts[labels.count++] = slice(host, 0, dot);
    if (dot == host.npos) return labels;
    host.remove_prefix(dot + 1);
  }
}

// True when the host's last label is a number, which makes it an IPv4
// address or no host at all.
bool ends_in_number(std::string_view host) {
  if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == host.npos ? host : slice(host, dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (const char c : last) digits = digits && is_digit(c);
  if (digits) return true;
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  for (const char c : slice(last, 2)) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view input, const WebUrl* base, WebUrl* url) : s_(input), base_(base), url_(url) {}

  bool parse();

 private:
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool at_end(std::size_t i) const { return i >= s_.size(); }
  bool is_slash(char c) const { return c == '/' || (special_ && c == '\\'); }

  void put(char c) {
    if (url_->length < url_->capacity) {
      url_->bytes[url_->length++] = c;
    } else {
      overflow_ = true;
    }
  }
  void put(std::string_view bytes) {
    if (bytes.size() > url_->capacity - url_->length) {
      overflow_ = true;
      return;
    }
    std::memcpy(url_->bytes + url_->length, bytes.data(), bytes.size());
    url_->length += bytes.size();
  }
  std::string_view written(std::size_t from) const {
    return {url_->bytes + from, url_->length - from};
  }

  void start_scheme(std::string_view scheme);
  void copy_base_authority();
  void copy_base_path() { put(base_part(base_->path_begin, base_->path_end)); }
  void copy_base_query() { put(base_part(base_->path_end, base_->query_end)); }
  std::string_view base_part(std::size_t from, std::size_t to) const {
    return {base_->bytes + from, to - from};
  }
  bool authority();
  bool host(std::string_view raw);
  bool special_host(std::string_view raw);
  void relative();
  bool base_with_query_or_fragment(char c);
  void file();
  void path_start();
  void path();
  void shorten();
  void end_path();
  void query_and_fragment();
  void opaque_path();

  std::string_view s_;
  std::size_t p_ = 0;
  const WebUrl* base_;
  WebUrl* url_;
  bool special_ = false;
  bool file_ = false;
  bool overflow_ = false;
  bool failed_ = false;
};

void Parser::start_scheme(std::string_view scheme) {
  url_->length = 0;
  for (const char c : scheme) put(lower(c));
  url_->scheme_end = url_->length;
  put(':');
  const std::string_view lowered = slice(written(0), 0, url_->scheme_end);
  special_ = is_special(lowered);
  file_ = lowered == "file";
  url_->special = special_;
}

// The base's "//" and authority, when it has them.
void Parser::copy_base_authority() {
  url_->used_base = true;
  url_->has_host = base_->has_host;
  if (base_->has_host) {
    put(base_part(base_->scheme_end + 1, base_->path_begin));
  }
  url_->path_begin = url_->length;
}

// The length of the scheme that begins `s`, or 0 when no scheme and ":" do.
std::size_t scheme_length(std::string_view s) {
  if (s.empty() || !is_letter(s[0])) return 0;
  std::size_t q = 1;
  while (q < s.size() && (is_letter(s[q]) || is_digit(s[q]) || s[q] == '+' || s[q] == '-' || s[q] == '.')) ++q;
  return q < s.size() && s[q] == ':' ? q : 0;
}

bool Parser::parse() {
  url_->length = 0;
  url_->has_host = url_->opaque_path = url_->used_base = false;
  const std::size_t q = scheme_length(s_);
  if (q > 0) {
    start_scheme(slice(s_, 0, q));
    p_ = q + 1;
    const bool same_as_base = base_ && !base_->opaque_path && base_->scheme() == url_->scheme();
    if (file_) {
      if (!same_as_base) base_ = nullptr;
      file();
    } else if (special_ && same_as_base && !(at(p_) == '/' && at(p_ + 1) == '/')) {
      relative();
    } else if (special_) {
      while (at(p_) == '/' || at(p_) == '\\') ++p_;
      if (authority()) path_start();
    } else if (at(p_) == '/' && at(p_ + 1) == '/') {
      p_ += 2;
      if (authority()) path_start();
    } else if (at(p_) == '/') {
      url_->path_begin = url_->length;
      ++p_;
      path();
    } else {
      opaque_path();
    }
  } else if (!base_) {
    return false;
  } else if (base_->opaque_path) {
    if (at(0) != '#') return false;
    // A fragment alone on a base with no path to join.
    url_->used_base = true;
    put(std::string_view(base_->bytes, base_->query_end));
    url_->scheme_end = base_->scheme_end;
    url_->path_begin = base_->path_begin;
    url_->path_end = base_->path_end;
    url_->opaque_path = true;
    url_->special = special_ = base_->special;
    p_ = 0;
    url_->query_end = url_->length;
    put(s_);
  } else {
    start_scheme(base_->scheme());
    url_->used_base = true;
    p_ = 0;
    if (file_) {
      file();
    } else {
      relative();
    }
  }
  return !failed_ && !overflow_;
}

// What a reference without an authority of its own takes from the base.
void Parser::relative() {
  const char c = at(p_);
  if (is_slash(c)) {
    const char next = at(p_ + 1);
    if (special_ && (next == '/' || next == '\\')) {
      // "//host": every slash before the host is passed over.
      p_ += 2;
      while (at(p_) == '/' || at(p_) == '\\') ++p_;
      url_->used_base = true;
      if (authority()) path_start();
      return;
    }
    if (!special_ && next == '/') {
      p_ += 2;
      url_->used_base = true;
      if (authority()) path_start();
      return;
    }
    // "/root": the base's host, a path of its own.
    copy_base_authority();
    ++p_;
    path();
    return;
  }
  copy_base_authority();
  copy_base_path();
  if (base_with_query_or_fragment(c)) return;
  shorten();
  path();
}

// After the base's path: a reference that is nothing but a query, a fragment
// or nothing at all keeps that path, and the base's query unless it has one
// of its own. Returns false for any other.
bool Parser::base_with_query_or_fragment(char c) {
  if (!at_end(p_) && c != '?' && c != '#') return false;
  end_path();
  if (c != '?') copy_base_query();
  query_and_fragment();
  return true;
}

// The authority from p_: userinfo, host and port, up to the path. Returns
// false, failing the parse, when it holds no host or a bad one.
bool Parser::authority() {
  std::size_t end = p_;
  while (!at_end(end) && s_[end] != '/' && s_[end] != '?' && s_[end] != '#' && !(special_ && s_[end] == '\\')) {
    ++end;
  }
  std::string_view whole = slice(s_, p_, end - p_);
  p_ = end;
  const std::size_t at_sign = whole.rfind('@');
  std::string_view userinfo;
  if (at_sign != whole.npos) {
    userinfo = slice(whole, 0, at_sign);
    whole.remove_prefix(at_sign + 1);
    if (whole.empty()) return failed_ = true, false;
  }
  // The port's ":" is the first outside brackets.
  std::size_t colon = whole.npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < whole.size() && colon == whole.npos; ++i) {
    if (whole[i] == '[') in_brackets = true;
    if (whole[i] == ']') in_brackets = false;
    if (whole[i] == ':' && !in_brackets) colon = i;
  }
  const std::string_view raw_host = slice(whole, 0, colon);
  if (raw_host.empty() && (special_ || colon != whole.npos)) return failed_ = true, false;
  url_->has_host = true;
  put("//");
  if (!userinfo.empty()) {
    put(userinfo);
    put('@');
  }
  if (!host(raw_host)) return failed_ = true, false;
  if (colon != whole.npos && colon + 1 < whole.size()) {
    long port = 0;
    for (const char c : slice(whole, colon + 1)) {
      if (!is_digit(c)) return failed_ = true, false;
      port = port * 10 + (c - '0');
      if (port > 65535) return failed_ = true, false;
    }
    if (port != default_port(url_->scheme())) {
      char digits[util::kDecimalRoom];
      char* const digits_end = digits + sizeof digits;
      put(':');
      for (const char* digit = util::decimal_before(digits_end, port); digit < digits_end; ++digit) put(*digit);
    }
  }
  url_->path_begin = url_->length;
  return true;
}

// Writes the host; false when it is no host.
bool Parser::host(std::string_view raw) {
  if (!raw.empty() && raw[0] == '[') {
    // An IPv6 address, written as browsers write it: hex digits in lower
    // case without leading zeros, the first longest run of two or more
    // zero pieces as "::".
    std::uint16_t pieces[8];
    if (raw.size() < 2 || raw.back() != ']' || !ipv6_pieces(slice(raw, 1, raw.size() - 2), pieces)) return false;
    int run_begin = -1, run_length = 1;
    for (int i = 0; i < 8;) {
      int j = i;
      while (j < 8 && pieces[j] == 0) ++j;
      if (j - i > run_length) run_begin = i, run_length = j - i;
      i = j == i ? i + 1 : j;
    }
    put('[');
    for (int i = 0; i < 8; ++i) {
      if (i == run_begin) {
        put(i == 0 ? "::" : ":");
        i += run_length - 1;
        continue;
      }
      static constexpr char kHex[] = "0123456789abcdef";
      bool leading = true;
      for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = pieces[i] >> shift & 0xF;
        if (digit == 0 && leading && shift > 0) continue;
        leading = false;
        put(kHex[digit]);
      }
      if (i < 7) put(':');
    }
    put(']');
    return true;
  }
  if (!special_) {
    for (const char c : raw) {
      if (is_forbidden_in_host(c)) return false;
    }
    put(raw);
    return true;
  }
  return special_host(raw);
}

// A special URL's host: percent escapes decoded, letters in lower case, no
// forbidden code point, and an address in dotted decimal when its last
// label is a number.
bool Parser::special_host(std::string_view raw) {
  const std::size_t begin = url_->length;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%' && i + 2 < raw.size() && is_hex_digit(raw[i + 1]) && is_hex_digit(raw[i + 2])) {
      c = static_cast<char>(hex_value(raw[i + 1]) << 4 | hex_value(raw[i + 2]));
      i += 2;
    }
    if (is_forbidden_in_domain(c)) return false;
    put(lower(c));
  }
  if (overflow_) return false;
  const std::string_view domain = written(begin);
  if (!is_domain(domain)) return false;
  if (ends_in_number(domain)) {
    const Labels labels = labels_of(domain);
    if (labels.too_many) return false;
    std::uint64_t numbers[4];
    for (std::size_t i = 0; i < labels.count; ++i) {
      if (!ipv4_number(labels.parts[i], &numbers[i])) return false;
      if (i + 1 < labels.count && numbers[i] > 255) return false;
    }
    const std::size_t last = labels.count - 1;
    if (numbers[last] >= (std::uint64_t{1} << (8 * (4 - last)))) return false;
    std::uint64_t address = numbers[last];
    for (std::size_t i = 0; i < last; ++i) address += numbers[i] << (8 * (3 - i));
    url_->length = begin;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const unsigned byte = static_cast<unsigned>(address >> shift & 0xFF);
      if (byte >= 100) put(static_cast<char>('0' + byte / 100));
      if (byte >= 10) put(static_cast<char>('0' + byte / 10 % 10));
      put(static_cast<char>('0' + byte % 10));
      if (shift > 0) put('.');
    }
  }
  if (file_ && written(begin) == "localhost") url_->length = begin;
  return true;
}

// A file URL from p_, with base_ a file URL or null. Its host is never
// null: "file:///path" has the empty one.
void Parser::file() {
  url_->has_host = true;
  const char c = at(p_);
  if (c == '/' || c == '\\') {
    ++p_;
    put("//");
    const char next = at(p_);
    if (next == '/' || next == '\\') {
      ++p_;
      std::size_t end = p_;
      while (!at_end(end) && s_[end] != '/' && s_[end] != '\\' && s_[end] != '?' && s_[end] != '#') ++end;
      const std::string_view raw_host = slice(s_, p_, end - p_);
      url_->path_begin = url_->length;
      if (is_drive_letter(raw_host)) {
        // "file://C:/": the drive letter is the path's, the host empty.
        path();
        return;
      }
      if (!raw_host.empty() && !host(raw_host)) {
        failed_ = true;
        return;
      }
      p_ = end;
      url_->path_begin = url_->length;
      path_start();
      return;
    }
    // "file:/path": the base's host, and its drive letter.
    if (base_) {
      url_->used_base = true;
      put(base_part(base_->scheme_end + 3, base_->path_begin));
    }
    url_->path_begin = url_->length;
    if (base_ && !starts_with_drive_letter(slice(s_, p_))) {
      const std::string_view base_path(base_->bytes + base_->path_begin, base_->path_end - base_->path_begin);
      if (base_path.size() >= 3 && is_letter(base_path[1]) && base_path[2] == ':' &&
          (base_path.size() == 3 || base_path[3] == '/')) {
        put(slice(base_path, 0, 3));
      }
    }
    path();
    return;
  }
  if (!base_) {
    put("//");
    url_->path_begin = url_->length;
    path();
    return;
  }
  copy_base_authority();
  copy_base_path();
  if (base_with_query_or_fragment(c)) return;
  if (starts_with_drive_letter(slice(s_, p_))) {
    url_->length = url_->path_begin;
  } else {
    shorten();
  }
  path();
}

// Where the path begins after an authority.
void Parser::path_start() {
  if (failed_) return;
  if (special_) {
    if (at(p_) == '/' || at(p_) == '\\') ++p_;
    path();
    return;
  }
  if (at_end(p_) || at(p_) == '?' || at(p_) == '#') {
    url_->path_end = url_->length;
    query_and_fragment();
    return;
  }
  if (at(p_) == '/') ++p_;
  path();
}

// Removes the path's last segment, but a file URL's drive letter.
void Parser::shorten() {
  const std::string_view path = written(url_->path_begin);
  if (file_ && path.size() == 3 && is_letter(path[1]) && path[2] == ':') return;
  const std::size_t slash = path.rfind('/');
  if (slash != path.npos) url_->length = url_->path_begin + slash;
}

// The path's segments from p_, up to the query, the fragment or the end.
void Parser::path() {
  std::size_t begin = p_;
  for (;;) {
    const char c = at(p_);
    const bool end = at_end(p_) || c == '?' || c == '#';
    if (!end && !is_slash(c)) {
      ++p_;
      continue;
    }
    const std::string_view segment = slice(s_, begin, p_ - begin);
    const bool slash = !end;
    if (is_double_dot(segment)) {
      // A URL that is not special keeps no "/" for a ".." that found its
      // path empty, as browsers read it ("git://h/.." is "git://h").
      const bool was_empty = url_->length == url_->path_begin;
      shorten();
      if (!slash && (special_ || !was_empty)) put('/');
    } else if (is_single_dot(segment)) {
      if (!slash) put('/');
    } else {
      put('/');
      if (file_ && url_->length == url_->path_begin + 1 && is_drive_letter(segment)) {
        put(segment[0]);
        put(':');
      } else {
        put(segment);
      }
    }
    if (end) break;
    begin = ++p_;
  }
  end_path();
  query_and_fragment();
}

// A path of a URL without a host that begins with "//" is written after
// "/.", so that reading it back does not take its first segment for a host.
void Parser::end_path() {
  if (!url_->has_host && url_->length >= url_->path_begin + 2 && url_->bytes[url_->path_begin] == '/' &&
      url_->bytes[url_->path_begin + 1] == '/') {
    put("..");
    char* const path = url_->bytes + url_->path_begin;
    if (!overflow_) {
      std::memmove(path + 2, path, url_->length - 2 - url_->path_begin);
      path[0] = '/';
      path[1] = '.';
      url_->path_begin += 2;
    }
  }
  url_->path_end = url_->length;
}

// "?query" and "#fragment" from p_, as written, when they are there.
void Parser::query_and_fragment() {
  if (at(p_) == '?') {
    const std::size_t hash = s_.find('#', p_);
    put(slice(s_, p_, hash == s_.npos ? s_.npos : hash - p_));
    p_ = hash == s_.npos ? s_.size() : hash;
  }
  url_->query_end = url_->length;
  if (at(p_) == '#') put(slice(s_, p_));
  p_ = s_.size();
}

// The path of "mailto:x" and the like: no segments, as written.
void Parser::opaque_path() {
  url_->opaque_path = true;
  url_->path_begin = url_->length;
  std::size_t end = p_;
  while (!at_end(end) && s_[end] != '?' && s_[end] != '#') ++end;
  put(slice(s_, p_, end - p_));
  p_ = end;
  url_->path_end = url_->length;
  query_and_fragment();
}

}  // namespace

bool starts_with_scheme(std::string_view input) { return scheme_length(input) > 0; }

bool stands_alone(std::string_view input, const WebUrl& base) {
  const std::size_t length = scheme_length(input);
  if (length == 0) return false;
  const std::string_view scheme = slice(input, 0, length);
  if (!equal_ignoring_case(scheme, base.scheme()) || !base.special) return true;
  return !equal_ignoring_case(scheme, "file") && slice(input, length + 1).starts_with("//");
}

bool parse_url(std::string_view input, const WebUrl* base, WebUrl* url) {
  return Parser(input, base, url).parse();
}

std::string_view with_query_in(std::string_view url, encoding::Encoding charset, char* out, std::size_t room) {
  const encoding::Encoder encoder_of_page(charset);
  if (encoder_of_page.encoding() == encoding::Encoding::kUtf8) return url;
  const std::size_t scheme_end = scheme_length(url);
  const std::string_view scheme = slice(url, 0, scheme_end);
  if (!equal_ignoring_case(scheme, "http") && !equal_ignoring_case(scheme, "https") &&
      !equal_ignoring_case(scheme, "ftp") && !equal_ignoring_case(scheme, "file")) {
    return url;
  }
  // In a special URL the first "?" begins the query, unless a "#" came first.
  const std::size_t query = url.find_first_of("?#");
  if (query == url.npos || url[query] == '#') return url;
  const std::size_t query_end = std::min(url.find('#', query), url.size());
  std::size_t high = query;
  while (high < query_end && static_cast<unsigned char>(url[high]) < 0x80) ++high;
  if (high == query_end) return url;  // ASCII encodes as itself

  std::size_t length = 0;
  const auto add = [&](std::string_view bytes) {
    if (bytes.size() > room - length) return false;
    std::memcpy(out + length, bytes.data(), bytes.size());
    length += bytes.size();
    return true;
  };
  // The encoder's bytes, percent-encoded by the query state's set (the
  // special-query set: C0 controls, space, '"', "#", "<", ">", "'", and
  // every byte that is not ASCII).
  const auto add_encoded = [&](const char* bytes, std::size_t count) {
    char form[3 * encoding::Encoder::kMaxLength];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b <= 0x20 || b >= 0x7F || b == '"' || b == '#' || b == '<' || b == '>' || b == '\'') {
        static constexpr char kHex[] = "0123456789ABCDEF";
        form[n++] = '%';
        form[n++] = kHex[b >> 4];
        form[n++] = kHex[b & 0xF];
      } else {
        form[n++] = static_cast<char>(b);
      }
    }
    return add({form, n});
  };
  if (!add(slice(url, 0, query))) return url;
  encoding::Encoder encoder(charset);
  char bytes[encoding::Encoder::kMaxLength];
  for (std::size_t at = query; at < query_end;) {
    const unsigned char lead = static_cast<unsigned char>(url[at]);
    char32_t code = lead;
    std::size_t size = 1;
    if (lead >= 0x80) {
      const utf8::Sequence sequence =
          utf8::read(reinterpret_cast<const unsigned char*>(url.data() + at), query_end - at);
      size = sequence.length;
      if (sequence.whole) {
        code = static_cast<char32_t>(lead & (0x7F >> size));
        for (std::size_t i = 1; i < size; ++i) code = code << 6 | (url[at + i] & 0x3F);
      } else {
        code = 0xFFFD;
      }
    }
    const std::size_t before = length;
    const encoding::EncodeResult result = encoder.encode(code, bytes);
    bool fits;
    if (result.unmappable) {
      char number[util::kDecimalRoom];
      char* const number_end = number + sizeof number;
      const char* const digits = util::decimal_before(number_end, result.code_point);
      fits = add_encoded(bytes, result.length) && add("%26%23") &&
             add({digits, static_cast<std::size_t>(number_end - digits)}) && add("%3B");
    } else if (result.length == 1 && lead < 0x80 && bytes[0] == static_cast<char>(lead)) {
      fits = add({url.data() + at, 1});  // ASCII as written
    } else {
      fits = add_encoded(bytes, result.length);
    }
    if (!fits) {
      length = before;
      break;
    }
    at += size;
  }
  // ISO-2022-JP's escape back to ASCII, then the fragment, as room allows.
  if (add_encoded(bytes, encoder.finish(bytes))) add(slice(url, query_end));
  return {out, length};
}

std::string_view clean_url(std::string_view in, char* out) {
  std::size_t begin = 0;
  std::size_t end = in.size();
  while (begin < end && static_cast<unsigned char>(in[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(in[end - 1]) <= 0x20) --end;
  in = slice(in, begin, end - begin);
  if (in.find_first_of("\t\n\r") == in.npos) return in;
  std::size_t length = 0;
  for (const char c : in) {
    if (c != '\t' && c != '\n' && c != '\r') out[length++] = c;
  }
  return {out, length};
}

}  // namespace parn
