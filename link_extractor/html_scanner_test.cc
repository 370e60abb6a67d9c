#include "link_extractor/html_scanner.h"

#include <string>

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

}  // namespace
