// URLs resolved as a browser resolves a link's href: the WHATWG URL
// standard's basic URL parser, with a base. What it does:
//   - a scheme, case aside, and the special schemes' rules (http, https,
//     ws, wss, ftp, file): backslashes as slashes, any number of slashes
//     before the host, the default port left out, an empty host refused;
//   - a reference without a scheme, or with the base's special scheme and
//     no "//" after it, takes what it lacks from the base: "//host",
//     "/root", "rel/ative", "?query" alone, "#fragment" alone;
//   - dot segments (".", "..", "%2e" and the like) removed from the path;
//   - a host: percent escapes decoded and ASCII letters made lower case, an
//     IPv4 address in any of its forms written in dotted decimal, forbidden
//     code points refused; "localhost" is the empty host of a file URL;
//   - file URLs' Windows drive letters kept at the root.
//   - an IPv6 address checked and written as browsers write it; a domain
//     refused where it is not UTF-8, holds U+FFFD, or has an "xn--" label
//     that is not Punycode for a label IDNA takes (as far as that is told
//     without UTS 46's table: see is_idna_label() in web_url.cc).
// What it leaves to whoever reads the URL: percent-encoding (a browser
// encodes the same bytes of the same parts when it reads the URL again;
// but a query in a page not in UTF-8, with_query_in()) and the IDNA
// mapping of hosts that are not ASCII.
//
// Everything goes into the caller's buffer: no heap.
#ifndef LINK_EXTRACTOR_HTML_WEB_URL_H_
#define LINK_EXTRACTOR_HTML_WEB_URL_H_

#include <cstddef>
#include <string_view>

#include "link_extractor/html/encoding/encoding.h"

namespace parn {

// A URL as its serialization, and where its parts are in it:
//   scheme ":" ["//" authority] path ["?" query] ["#" fragment]
struct WebUrl {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t length = 0;
  std::size_t scheme_end = 0;    // the ":" after the scheme
  std::size_t path_begin = 0;    // where the path starts (after the authority)
  std::size_t path_end = 0;      // where the query or fragment starts
  std::size_t query_end = 0;     // where the fragment starts, or length
  bool has_host = false;         // "//" and an authority before the path
  bool opaque_path = false;      // a path that is no list (mailto:x): no base
  bool special = false;
  bool used_base = false;        // parts were taken from the base

  std::string_view view() const { return {bytes, length}; }
  std::string_view scheme() const { return {bytes, scheme_end}; }
};

// Parses `input` against `base` (null: none) into `url`, whose buffer the
// caller has set. Returns false when the URL standard finds no URL there
// (a reference without a scheme and no base, an empty host, a bad port...)
// or the buffer is too small.
bool parse_url(std::string_view input, const WebUrl* base, WebUrl* url);

// True when `input` begins with a scheme and its ":".
bool starts_with_scheme(std::string_view input);

// True when `input` has a scheme with which it needs nothing of `base`: one
// other than the base's, one that is not special, or the base's special
// one (but file) followed by "//". Such a URL is parsed without the base.
bool stands_alone(std::string_view input, const WebUrl& base);

// The URL of a link as the parser takes it: leading and trailing C0
// controls and spaces removed, and every TAB, LF and CR. Writes to `out`
// (room for `in`) unless `in` needs nothing, and returns the result.
std::string_view clean_url(std::string_view in, char* out);

// The URL `url` with its query as a browser sends it from a page in
// `charset`: where the URL's own scheme is http, https, ftp or file and
// `charset` is not UTF-8, every character of the query that is not ASCII
// (and, in ISO-2022-JP, the escapes that switch to it and back) becomes
// the charset's bytes, percent-encoded where the URL standard's query
// state encodes them, and a character the charset lacks "%26%23N%3B"
// ("&#N;" percent-encoded). ASCII is left as written, which the reader
// encodes as a browser does. Writes to `out` (room for `room` bytes, the
// query cut between characters where it runs out) and returns it, or
// returns `url` when nothing changes.
std::string_view with_query_in(std::string_view url, encoding::Encoding charset, char* out, std::size_t room);

// True when the cleaned URL `url` is a fragment alone ("#top"): a place in
// the page it is in, not another page.
constexpr bool names_a_place_in_page(std::string_view url) { return !url.empty() && url.front() == '#'; }

}  // namespace parn

#endif  // LINK_EXTRACTOR_HTML_WEB_URL_H_
