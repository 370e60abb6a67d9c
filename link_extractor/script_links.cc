#include "link_extractor/script_links.h"

#include <cstddef>

#include "link_extractor/html/character_references.h"
#include "link_extractor/list_lines.h"

namespace parn {

namespace {

// The longest field of a list line, decoded: a reference is never longer
// than what it stands for.
char decoded[kLongestListLine];

constexpr std::string_view kScriptSchemes[] = {"javascript", "vbscript", "data"};

}  // namespace

bool runs_script(std::string_view url) {
  if (url.find('&') != url.npos) {
    url = std::string_view(decoded, decode_references(url, References::kUrl, decoded, sizeof decoded));
  }
  std::size_t at = 0;
  while (at < url.size() && static_cast<unsigned char>(url[at]) <= ' ') ++at;
  // The scheme, in lower case, TAB, LF and CR passed over: no scheme of
  // those is longer than "javascript".
  char scheme[11];
  std::size_t length = 0;
  for (; at < url.size(); ++at) {
    const char c = url[at];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') break;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    if (lower < 'a' || lower > 'z' || length == sizeof scheme) return false;
    scheme[length++] = lower;
  }
  if (at == url.size()) return false;
  const std::string_view found(scheme, length);
  for (const std::string_view script : kScriptSchemes) {
    if (found == script) return true;
  }
  return false;
}

}  // namespace parn
