#include "link_extractor/html/page_charset.h"
#include "link_extractor/html/page_reader.h"
#include "link_extractor/html/page_sniff.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support/link_recorder.h"

namespace {

parn::PageReader reader;

// What the page's charset makes of "\xE9\x80" in a heading after `head`.
std::string heading_after(const std::string& head) {
  const std::string page = head + "<h1>\xE9\x80</h1>";
  test_support::LinkRecorder recorder;
  const parn::PageSniff& sniffed = reader.sniff(std::string_view(page).substr(0, parn::kPrescanLength));
  reader.begin(&recorder, nullptr);
  reader.feed(std::string_view(page).substr(sniffed.mark_length));
  reader.finish();
  // "H text\n": the text alone.
  const std::string& seen = recorder.seen;
  return seen.size() < 3 ? seen : seen.substr(2, seen.size() - 3);
}

// HTML's prescan of the first 1,024 bytes and the Encoding standard's labels.
TEST(PageCharset, Prescan) {
  const std::string kWindows1252 = "\xC3\xA9\xE2\x82\xAC";
  const std::string kKoi8R = "\xD0\x98\xE2\x94\x80";
  const std::string kUtf8 = "\xE9\x80";  // as they are: the list line makes them U+FFFD
  const struct {
    const char* rule;
    std::string head;
    std::string seen;
  } cases[] = {
      {"none: the first bytes that are not ASCII", "", kWindows1252},
      {"<meta charset>", "<meta charset=koi8-r>", kKoi8R},
      {"any case, quotes, white space", "<META CharSet=' KOI8-R '>", kKoi8R},
      {"http-equiv and content", "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>", kKoi8R},
      {"white space around the = of charset", "<meta http-equiv=content-type content='text/html; charset = koi8-r'>",
       kKoi8R},
      {"and of an attribute", "<meta charset = koi8-r>", kKoi8R},
      {"content before http-equiv, its label quoted",
       "<meta content='text/html;charset=\"koi8-r\"' http-equiv=content-type>", kKoi8R},
      {"content without http-equiv is no declaration", "<meta content='text/html; charset=koi8-r'>",
       kWindows1252},
      {"a label of the Encoding standard", "<meta charset=cskoi8r>", kKoi8R},
      {"iso-8859-1 is windows-1252", "<meta charset=iso-8859-1>", kWindows1252},
      {"a UTF-16 label is UTF-8", "<meta charset=utf-16le>", kUtf8},
      {"x-user-defined is windows-1252", "<meta charset=x-user-defined>", kWindows1252},
      {"the replacement encoding: nothing", "<meta charset=hz-gb-2312>", ""},
      {"the first declaration counts", "<meta charset=utf-8><meta charset=koi8-r>", kUtf8},
      {"<!--> is an empty comment", "<!--><meta charset=koi8-r>-->", kKoi8R},
      {"and <!--->", "<!---><meta charset=koi8-r>-->", kKoi8R},
      {"a <meta> in a comment is none", "<!-- a > <meta charset=koi8-r> --><meta charset=utf-8>", kUtf8},
      {"nor in another tag's quoted value", "<a title='<meta charset=koi8-r>'><meta charset=utf-8>", kUtf8},
      {"<metadata> is no <meta>", "<metadata charset=koi8-r>", kWindows1252},
      {"<meta/charset>", "<meta/charset=koi8-r>", kKoi8R},
      {"past the first 1,024 bytes", std::string(1024, ' ') + "<meta charset=koi8-r>", kWindows1252},
      {"a byte order mark before all", "\xEF\xBB\xBF<meta charset=koi8-r>", kUtf8},
  };
  for (const auto& c : cases) EXPECT_EQ(c.seen, heading_after(c.head)) << c.rule;
}

// What a page of `charset` gives in a heading, its bytes fed in pieces of
// `piece` bytes.
std::string heading_of(const std::string& charset, const std::string& text, std::size_t piece) {
  const std::string page = "<meta charset=" + charset + "><h1>" + text;
  test_support::LinkRecorder recorder;
  reader.sniff(page);
  reader.begin(&recorder, nullptr);
  for (std::size_t at = 0; at < page.size(); at += piece) reader.feed(std::string_view(page).substr(at, piece));
  reader.finish();
  const std::string& seen = recorder.seen;
  return seen.size() < 3 ? seen : seen.substr(2, seen.size() - 3);
}

std::string euc_kr_heading(const std::string& text, std::size_t piece) {
  return heading_of("euc-kr", text, piece);
}

TEST(PageCharset, ConvertsInPieces) {
  const std::string kGa = "\xEA\xB0\x80";  // U+AC00, "\xB0\xA1" in code page 949
  const std::string kReplacement = "\xEF\xBF\xBD";
  const struct {
    const char* rule;
    std::string text;
    std::string seen;
  } cases[] = {
      {"a character", "a\xB0\xA1" "b</h1>", "a" + kGa + "b"},
      {"a byte that begins no character is U+FFFD", "a\xFF" "b</h1>", "a" + kReplacement + "b"},
      {"so is a character the page's end cuts", "a\xB0", "a" + kReplacement},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
      EXPECT_EQ(c.seen, euc_kr_heading(c.text, piece)) << c.rule << ", in pieces of " << piece;
    }
  }
}

// What the page's declared charset makes of `bytes` in a heading.
std::string heading_in(const std::string& charset, const std::string& bytes) {
  return heading_of(charset, bytes + "</h1>", 1000);
}

// The Encoding standard's decoders, where glibc's iconv read otherwise.
TEST(PageCharset, DecodesAsTheStandard) {
  const struct {
    const char* charset;
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"macintosh", "\xC6", "\xE2\x88\x86"},         // U+2206, not U+0394
      {"x-mac-cyrillic", "\xFF", "\xE2\x82\xAC"},    // the euro sign
      {"koi8-u", "\xAE\xBE", "\xD1\x9E\xD0\x8E"},   // U+045E, U+040E
      {"iso-2022-jp", "\x1B(I\x31\x1B(Bx", "\xEF\xBD\xB1x"},  // half-width katakana
      {"windows-1252", "\x81", "\xC2\x81"},           // U+0081, as a browser has it
      {"windows-1258", "a\xEC" "x", "a\xCC\x81x"},      // U+0301 stays apart: no composing
      {"windows-1255", "\xE0\xFF" "x", "\xD7\x90\xEF\xBF\xBDx"},  // U+FFFD where the byte is
      {"shift_jis", "\x82 x", "\xEF\xBF\xBD x"},      // the space is handed back
      {"utf-16le", "\xC3\xA9", "\xC3\xA9"},          // a UTF-16 label is UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(c.seen, heading_in(c.charset, c.bytes)) << c.charset;
}

TEST(PageSniff, BookmarkFiles) {
  EXPECT_EQ(parn::PageFormat::kBookmarkFile,
            parn::sniff_page("\xEF\xBB\xBF \n<!DOCTYPE netscape-Bookmark-file-1>\n<TITLE>").format);
  EXPECT_EQ(parn::PageFormat::kHtml, parn::sniff_page("<html><!DOCTYPE NETSCAPE-Bookmark-file-1>").format);
}

}  // namespace
