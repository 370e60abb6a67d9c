/*
 * These tests run tables of input and expected bytes through URL resolution, query re-encoding and
 * cleaning. A resolution case takes two parses: the base alone, with no base of its own, then the
 * href against that result. Both write into file-wide buffers that the next case overwrites, so a
 * result is copied into a string before it is compared. Since only the final text is checked, a
 * wrong offset or flag in the parsed base shows up only through an href that depends on it.
 */
#include "link_extractor/html/web_url.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The base needs its own buffer: a WebUrl holds only a pointer and offsets, so its bytes must stay
// intact while the href is parsed and written to the other one.
char base_bytes[4096];
char url_bytes[4096];

// What `href` resolves to against `base`, or "failure".
std::string resolved(const std::string& href, const std::string& base) {
  // A fresh WebUrl for each call, so that no offset or flag of an earlier case carries over.
  parn::WebUrl base_url;
  base_url.bytes = base_bytes;
  base_url.capacity = sizeof base_bytes;
  // Kept distinct from "failure", so a mistyped base cannot pass for a case that expects the href
  // to be refused.
  if (!parn::parse_url(base, nullptr, &base_url)) return "bad base";
  parn::WebUrl url;
  url.bytes = url_bytes;
  url.capacity = sizeof url_bytes;
  return parn::parse_url(href, &base_url, &url) ? std::string(url.view()) : "failure";
}

// The resolution a browser makes of an href (the URL judge holds many more,
// tests/url_judge.py); percent-encoding is left to whoever reads the URL.
TEST(WebUrl, Resolves) {
  // The base has both a query and a fragment, to show what a reference inherits: "" keeps "?q" but
  // loses "#f", "#g" keeps "?q", and "?r" replaces the query and drops the fragment.
  const std::string base = "http://e.test/a/b/c.html?q#f";
  const struct {
    std::string href;
    // Cases with another base cover what http cannot show, such as a drive letter that ".." does
    // not remove, or an opaque path that "x" cannot be resolved against.
    std::string base;
    // In a short IPv4 address the last number fills the bytes left: 1.2.256 gives 256 = 1 * 256 +
    // 0, so 1.2.1.0. A leading 0 means octal, so 010 is 8 and 08 is refused. In IPv6 the longest
    // run of zeros becomes "::", the first one on a tie, and a single zero stays.
    std::string url;
  } cases[] = {
      {"d.html", base, "http://e.test/a/b/d.html"},
      {"../../../d", base, "http://e.test/d"},
      {"./x/./y/../z/", base, "http://e.test/a/b/x/z/"},
      {"%2e%2E/x", base, "http://e.test/a/x"},
      {"/root", base, "http://e.test/root"},
      {"//Other.TEST:80/x", base, "http://other.test/x"},
      {"///x", base, "http://x/"},
      {"\\\\h\\p\\..\\q", base, "http://h/q"},
      {"?r", base, "http://e.test/a/b/c.html?r"},
      {"#g", base, "http://e.test/a/b/c.html?q#g"},
      {"", base, "http://e.test/a/b/c.html?q"},
      {"http:same", base, "http://e.test/a/b/same"},
      {"https:other", base, "https://other/"},
      {"mailto:x@y.test", base, "mailto:x@y.test"},
      {"//0x7F.1/", base, "http://127.0.0.1/"},
      {"//%41.test/", base, "http://a.test/"},
      {"//AZ.TEST/", base, "http://az.test/"},
      {"//h:8080/", base, "http://h:8080/"},
      {"//h:65536/", base, "failure"},
      {"//", base, "failure"},
      {"//a b/", base, "failure"},
      {"//1.2.3.4.5/", base, "failure"},
      {"//1.2.3.256/", base, "failure"},
      {"//1.256.3.4/", base, "failure"},
      {"//1.2.256/", base, "http://1.2.1.0/"},
      {"//010.0.0.1/", base, "http://8.0.0.1/"},
      {"//0x10.08/", base, "failure"},
      {"//[::1]/", base, "http://[::1]/"},
      {"//[0:0::1]:80/", base, "http://[::1]/"},
      {"//[1:0:0:2:0:0:0:3]/", base, "http://[1:0:0:2::3]/"},
      {"//[0:0:1:0:0:1:0:0]/", base, "http://[::1:0:0:1:0:0]/"},
      {"//[FFFF::]/", base, "http://[ffff::]/"},
      {"//[1:0:2:3:4:5:6:7]/", base, "http://[1:0:2:3:4:5:6:7]/"},
      {"//[::ffff:1.2.3.4]/", base, "http://[::ffff:102:304]/"},
      {"//[v1.x]/", base, "failure"},
      {"//[1:2:3:4:5:6:7:8:9]/", base, "failure"},
      {"//[1::2::3]/", base, "failure"},
      {"//[::1.2.3]/", base, "failure"},
      {"//[::1.2.3.04]/", base, "failure"},
      {"//[:1]/", base, "failure"},
      {"//[1:]/", base, "failure"},
      {"//[12345::]/", base, "failure"},
      {"//[1.2.3.4]/", base, "failure"},
      {"\\\\xn--", base, "failure"},
      {"//a.xn--/", base, "failure"},
      {"//xn--a/", base, "failure"},       // U+0080
      {"//xn--1ug/", base, "failure"},     // a zero width joiner alone
      {"//xn--zz/", base, "failure"},      // cut short
      {"//XN--9CA.test/", base, "http://xn--9ca.test/"},
      {"//xn--55qx5d.xn--tckwe/", base, "http://xn--55qx5d.xn--tckwe/"},
      {"//xn--abc-/", base, "http://xn--abc-/"},
      {"//a%da/", base, "failure"},
      {"//%ef%bf%bd/", base, "failure"},
      {"//a%C3%A9/", base, "http://a\xC3\xA9/"},
      {"git://a%da/", base, "git://a%da/"},
      {"git://[::1]/", base, "git://[::1]/"},
      {"git://[v1.x]/", base, "failure"},
      {"git://xn--/", base, "git://xn--/"},
      {"c", "WS://H:80/a/b", "ws://h/a/c"},
      {"c", "wss://h:443/a/b", "wss://h/a/c"},
      {"\\c", "ws://h/a/b", "ws://h/c"},
      {"x", "file:///C:/d/e.html", "file:///C:/d/x"},
      {"../../../y", "file:///C:/d/e.html", "file:///C:/y"},
      {"//localhost/z", "file:///a", "file:///z"},
      {"../x", "git://h/a/b/c", "git://h/a/x"},
      {"/..", "git://h/a", "git://h"},
      {"x", "mailto:a@b", "failure"},
      {"y", "about:blank", "failure"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.url, resolved(c.href, c.base)) << c.href << " against " << c.base;
}

// A query as a browser sends it from a page in another charset.
TEST(WebUrl, QueryInThePagesCharset) {
  using parn::encoding::Encoding;
  const struct {
    const char* url;
    Encoding charset;
    // U+65E5 is 26085 in decimal, hence "%26%2326085%3B" where windows-1252 lacks it. In Shift_JIS
    // the last byte of the second character is 0x7B, which a query leaves as "{". U+FF10 is 0x23
    // 0x30 in ISO-2022-JP: the "#" must be encoded or it would start a fragment, and the "0"
    // stays, giving "%230".
    const char* written;
  } cases[] = {
      {"http://h/?q=caf\xC3\xA9", Encoding::kWindows1252, "http://h/?q=caf%E9"},
      {"http://h/?q=\xE6\x97\xA5\xE6\x9C\xAC", Encoding::kShiftJis, "http://h/?q=%93%FA%96{"},
      {"http://h/?q=\xE6\x97\xA5 x", Encoding::kIso2022Jp, "http://h/?q=%1B$BF|%1B(B%20x"},
      {"http://h/?q=\xE6\x97\xA5", Encoding::kIso2022Jp, "http://h/?q=%1B$BF|%1B(B"},
      {"http://h/?\xEF\xBC\x90", Encoding::kIso2022Jp, "http://h/?%1B$B%230%1B(B"},  // U+FF10
      {"http://h/?a=\xE6\x97\xA5&b= \"'", Encoding::kWindows1252, "http://h/?a=%26%2326085%3B&b= \"'"},
      {"FILE:///p?\xC3\xA9#\xC3\xA9", Encoding::kWindows1252, "FILE:///p?%E9#\xC3\xA9"},
      {"https://h/p\xC3\xA9#?\xC3\xA9", Encoding::kWindows1252, "https://h/p\xC3\xA9#?\xC3\xA9"},
      {"ws://h/?\xC3\xA9", Encoding::kWindows1252, "ws://h/?\xC3\xA9"},
      {"git://h/?\xC3\xA9", Encoding::kWindows1252, "git://h/?\xC3\xA9"},
      {"http://h/?\xC3\xA9", Encoding::kUtf8, "http://h/?\xC3\xA9"},
      {"http://h/?\xC3\xA9", Encoding::kUtf16Le, "http://h/?\xC3\xA9"},
      {"http://h/?\xE2\x82\xAC", Encoding::kGb18030, "http://h/?%A2%E3"},
  };
  char out[64];
  for (const auto& c : cases) {
    // The result may lie in `out` or be the input itself, so the check compares contents, not
    // where they are.
    EXPECT_EQ(c.written, std::string(parn::with_query_in(c.url, c.charset, out, sizeof out))) << c.url;
  }
  // The room cuts the query between characters.
  EXPECT_EQ("http://h/?%E9", std::string(parn::with_query_in("http://h/?\xC3\xA9\xC3\xA9", Encoding::kWindows1252,
                                                            out, 14)));
}

TEST(WebUrl, Cleans) {
  char out[64];
  // The control bytes and spaces go only from the ends, but the TAB goes from the middle too.
  EXPECT_EQ("ab", std::string(parn::clean_url("\x01 a\tb\n \x1f", out)));
  EXPECT_EQ("ab", std::string(parn::clean_url(" a\r\n\tb ", out)));
  EXPECT_TRUE(parn::starts_with_scheme("web+x:y"));
  // A scheme must begin with a letter, though digits, "+", "-" and "." may follow it.
  EXPECT_FALSE(parn::starts_with_scheme("1a:b"));
  // The "." already rules out a scheme, so a relative path may hold a colon after "./".
  EXPECT_FALSE(parn::starts_with_scheme("./a:b"));
}

}  // namespace
