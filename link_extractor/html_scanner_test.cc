#include "link_extractor/html_scanner.h"

#include "link_extractor/anchor_bits_internal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct AnchorCase {
  std::string line;
  int result;
  std::string url;
  std::string text;
};

TEST(ScanAnchor, Table) {
  const std::string long_url(1500, 'u');
  const AnchorCase cases[] = {
      // Quoted and unquoted URLs.
      {"<A HREF=\"tools.htm\">Tools</A>\n", 0, "tools.htm", "Tools"},
      {"<LI><A HREF=tools.htm>Tools</A> and more\n", 0, "tools.htm", "Tools"},
      {"<A HREF=a.htm TARGET=_top>Go</A>\n", 0, "a.htm TARGET=_top", "Go"},
      {"<A HREF='a.htm'>Go</A>\n", 0, "'a.htm'", "Go"},
      {"<A HREF=\"a>b.htm\">X</A>\n", 0, "a>b.htm", "X"},
      {"<A HREF=\"a.htm\" TARGET=\"x\">Go</A>\n", 0, "a.htm", "Go"},
      {"<A HREF=\"page.htm#top\">Top</A>\n", 0, "page.htm#top", "Top"},
      {"<A HREF=\"" + long_url + "\">L</A>\n", 0, long_url, "L"},
      // No end of URL: no anchor, and no later one is tried.
      {"<A HREF=\"a.htm>Go</A>\n", -1, "", ""},
      {"<A HREF=a.htm\n", -1, "", ""},
      {"<A HREF=\n", -1, "", ""},
      {"<A HREF=", -1, "", ""},
      {"<A HREF=\"", -1, "", ""},
      {"<A HREF=\"broken <A HREF=b.htm>B</A>\n", -1, "", ""},
      // A URL that begins with "#" is a jump within the page: no anchor, and
      // no later one is tried.
      {"<A HREF=\"#top\">Top</A>\n", -1, "", ""},
      {"<A HREF=#top>Top</A>\n", -1, "", ""},
      {"<A HREF=\"#include=/etc/passwd\">Archive</A>\n", -1, "", ""},
      {"<A HREF=\"#a\">A</A> <A HREF=\"b.htm\">B</A>\n", -1, "", ""},
      {"<A HREF=\" #top\">Top</A>\n", 0, " #top", "Top"},
      // The list line drops a URL's TABs, CRs and Ctrl-Zs, so a "#" after
      // them counts.
      {"<A HREF=\"\t#top\">Top</A>\n", -1, "", ""},
      {"<A HREF=\t\r\x1a#top>Top</A>\n", -1, "", ""},
      {"<A HREF=\"\t \t#top\">Top</A>\n", 0, "\t \t#top", "Top"},
      // Link text rules.
      {"<A HREF=\"a.htm\"\n", 0, "a.htm", "a.htm"},
      {"<A HREF=\"a.htm\">Go on\n", 0, "a.htm", "a.htm"},
      {"<A HREF=\"a.htm\">Go on</a>\n", 0, "a.htm", "a.htm"},
      {"<A HREF=\"a.htm\"></A>\n", 0, "a.htm", "a.htm"},
      {"<A HREF=\"\"></A>\n", 0, "", ""},
      {"<A HREF=\"a.htm\">A</a> <A HREF=\"b.htm\">B</A>\n", 0, "a.htm",
       "A</a> <A HREF=\"b.htm\">B"},
      {"<A HREF=\"a.htm\"><IMG SRC=\"i.gif\"> Pic</A>\n", 0, "a.htm",
       "<IMG SRC=\"i.gif\"> Pic"},
      {"<A HREF=\"a.htm\">two\tparts</A>\n", 0, "a.htm", "two\tparts"},
      {"<A HREF=\"1.htm\">1</A><A HREF=\"2.htm\">2</A>\n", 0, "1.htm", "1"},
      // A "</A>" in the tag is no end of the text, though a short line's last
      // bytes are searched in one load that takes it in.
      {"<A HREF=\"a</A>\">T</A>\n", 0, "a</A>", "T"},
      // Only the exact, case-sensitive start counts.
      {"<a href=\"a.htm\">x</a>\n", -1, "", ""},
      {"<A  HREF=\"a.htm\">x</A>\n", -1, "", ""},
      {"<A HREF = \"a.htm\">x</A>\n", -1, "", ""},
      {"<A NAME=\"n\" HREF=\"a.htm\">x</A>\n", -1, "", ""},
      {"plain text\n", -1, "", ""},
  };
  for (const AnchorCase& c : cases) {
    std::string_view url = "junk";
    std::string_view text = "junk";
    EXPECT_EQ(c.result, parn::scan_anchor(c.line, &url, &text)) << c.line;
    EXPECT_EQ(c.url, url) << c.line;
    EXPECT_EQ(c.text, text) << c.line;
  }
}

struct HeadingCase {
  const char* line;
  int result;
  const char* heading;
};

TEST(ScanHeading, Table) {
  const HeadingCase cases[] = {
      {"<H2>Archive</H2>\n", 0, "Archive"},
      {"<H1> Spaced </H1>\n", 0, " Spaced "},
      {"<H3 ALIGN=center>Title</H3>\n", 0, "Title"},
      {"<H2>Part <I>two</I></H2>\n", 0, "Part "},
      {"<H2></H2>\n", 0, ""},
      {"<HTML><HEAD>\n", 0, ""},
      {"<HR><P>\n", 0, ""},
      {"<!-- <Hidden> --> text <P>\n", 0, " --> text "},
      {"<H2>\n", -1, ""},
      {"<H2>Text goes on\n", -1, ""},
      {"<H2 ALIGN=center\n", -1, ""},
      {"<HTML>\n", -1, ""},
      {"Text</H2>\n", -1, ""},
      {"<h2>lower</h2>\n", -1, ""},
      {"none\n", -1, ""},
  };
  for (const HeadingCase& c : cases) {
    std::string_view heading = "junk";
    EXPECT_EQ(c.result, parn::scan_heading(c.line, &heading)) << c.line;
    EXPECT_EQ(c.heading, heading) << c.line;
  }
}

struct QuickCase {
  std::string line;  // with no newline
  parn::QuickScan::Kind kind;
  std::string text;
  std::string url;
};

// Runs scan_line_quickly() built on `kAnchorBits` on `line`, from its first
// "<A" or "<H", with a newline after it and then bytes that would change the
// fields if they were read as the line's.
template <parn::AnchorBits (*kAnchorBits)(const char*)>
parn::QuickScan scan_quickly(const std::string& line, std::string* page) {
  *page = line + "\n";
  while (page->size() < line.size() + 200) page->append("\"></A><A\x01");
  std::size_t pair = 0;
  while (!(line[pair] == '<' && (line[pair + 1] == 'A' || line[pair + 1] == 'H'))) ++pair;
  return parn::scan_line_quickly<kAnchorBits>(page->data() + pair, page->data() + line.size());
}

// The quick scan reads the common lines as scan_anchor() and scan_heading()
// do, and leaves every other one to them; in every build of its bits.
TEST(ScanLineQuickly, ReadsTheCommonLinesAsTheScansDo) {
  using Kind = parn::QuickScan::Kind;
  // The longest URL and heading whose lines end within the 128 bytes read.
  const std::string url_to_the_edge(128 - 1 - 8, 'u');  // after "<A HREF=": '"', URL, "\">T</A>"
  const std::string heading_to_the_edge(128 - 1 - 9, 'h');  // "<H2>", heading, "</H2>"
  const std::vector<QuickCase> cases = {
      {"<LI><A HREF=\"tools.htm\">Tools</A>", Kind::kAnchor, "Tools", "tools.htm"},
      {"<A HREF=tools.htm>Tools</A> and more", Kind::kAnchor, "Tools", "tools.htm"},
      {"<A HREF=\"a.htm\" TARGET=\"x\">Go</A>", Kind::kAnchor, "Go", "a.htm"},
      {"<A HREF=a.htm TARGET=_top>Go</A>", Kind::kAnchor, "Go", "a.htm TARGET=_top"},
      {"<A HREF=\"a>b.htm\">X</A>", Kind::kAnchor, "X", "a>b.htm"},
      {"<A HREF='a.htm'>Go</A>", Kind::kAnchor, "Go", "'a.htm'"},
      {"<A HREF=\"a.htm\"></A>", Kind::kAnchor, "a.htm", "a.htm"},
      {"<A HREF=\"a.htm\">Go on", Kind::kAnchor, "a.htm", "a.htm"},
      {"<A HREF=\"a.htm\"", Kind::kAnchor, "a.htm", "a.htm"},
      {"<A HREF=\"\"></A>", Kind::kAnchor, "", ""},
      {"<A HREF=>T</A>", Kind::kAnchor, "T", ""},
      {"<A HREF=\" #top\">Top</A>", Kind::kAnchor, "Top", " #top"},
      {"<A HREF=\"1.htm\">1</A><A HREF=\"2.htm\">2</A>", Kind::kAnchor, "1", "1.htm"},
      {"<A HREF=\"a.htm\">\ttab</A>", Kind::kCareful, "", ""},
      {"<A HREF=\"a\x1a.htm\">T</A>", Kind::kCareful, "", ""},
      {"<A HREF=\"a.htm\" \f>Go</A>", Kind::kCareful, "", ""},
      {"<A HREF=\"a.htm\"><B>Go</B></A>", Kind::kCareful, "", ""},
      {"<A HREF=\"a.htm\">Go</a>", Kind::kCareful, "", ""},
      {"<A HREF=\"#top\">Top</A>", Kind::kCareful, "", ""},
      {"<A HREF=#top>Top</A>", Kind::kCareful, "", ""},
      {"<A HREF=\"a.htm>Go</A>", Kind::kCareful, "", ""},
      {"<A HREF=\"", Kind::kCareful, "", ""},
      {"<A HREF=", Kind::kCareful, "", ""},
      {"<A NAME=\"n\" HREF=\"a.htm\">x</A>", Kind::kCareful, "", ""},
      {"<ADDRESS><A HREF=\"a.htm\">x</A>", Kind::kCareful, "", ""},
      {"<A HREF=\"" + url_to_the_edge + "\">T</A>", Kind::kAnchor, "T", url_to_the_edge},
      {"<A HREF=\"" + url_to_the_edge + "u\">T</A>", Kind::kCareful, "", ""},
      {"<H2>Archive</H2>", Kind::kHeading, "Archive", ""},
      {"<H3 ALIGN=center>Title</H3>", Kind::kHeading, "Title", ""},
      {"<HR><P>", Kind::kHeading, "", ""},
      {"<H2>Part <I>two</I></H2>", Kind::kHeading, "Part ", ""},
      {"<H2>two\fparts</H2>", Kind::kCareful, "", ""},
      {"<H2\t>Tab</H2>", Kind::kHeading, "Tab", ""},
      {"<H2>Tab</H2>\t", Kind::kHeading, "Tab", ""},
      {"<H2>Text goes on", Kind::kCareful, "", ""},
      {"<H2 ALIGN=center", Kind::kCareful, "", ""},
      {"<H2><A HREF=\"a.htm\">A</A></H2>", Kind::kCareful, "", ""},
      {"<H2>B</H2> <ADDRESS>", Kind::kCareful, "", ""},
      {"<H2>" + heading_to_the_edge + "</H2>", Kind::kHeading, heading_to_the_edge, ""},
      {"<H2>" + heading_to_the_edge + "h</H2>", Kind::kCareful, "", ""},
  };
  const auto check = [&](parn::QuickScan (*scan)(const std::string&, std::string*), const char* build) {
    for (const QuickCase& c : cases) {
      std::string page;
      const parn::QuickScan found = scan(c.line, &page);
      EXPECT_EQ(c.kind, found.kind) << build << ": " << c.line;
      if (found.kind == Kind::kCareful || found.kind != c.kind) continue;
      EXPECT_EQ(c.text, found.text) << build << ": " << c.line;
      EXPECT_EQ(c.url, found.url) << build << ": " << c.line;
      // What the careful way finds in the line.
      std::string_view url, text;
      const bool anchor = parn::scan_anchor(c.line, &url, &text) == 0;
      EXPECT_EQ(anchor, found.kind == Kind::kAnchor) << build << ": " << c.line;
      if (!anchor) {
        EXPECT_EQ(0, parn::scan_heading(c.line, &text)) << build << ": " << c.line;
      }
      EXPECT_EQ(text, found.text) << build << ": " << c.line;
      EXPECT_EQ(url, found.url) << build << ": " << c.line;
    }
  };
  check(scan_quickly<parn::anchor_bits_scalar>, "plain");
  check(scan_quickly<parn::anchor_bits>, "sse2");
#if defined(UTIL_HAS_AVX2)
  if (util::runs_avx2()) check(scan_quickly<parn::anchor_bits_avx2>, "avx2");
#endif
}

}  // namespace
