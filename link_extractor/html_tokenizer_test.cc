/*
 * Checks HtmlTokenizer against small pages held in strings, comparing the exact record of links
 * and headings that each should give. tokens() takes a page through begin(), feed() and finish()
 * while callbacks append a line per report to one string, so the order of the reports is compared
 * as well as their content. The tables of cases go through expect_seen(), which runs each page
 * twice with different piece sizes, while the TAB test calls tokens() itself. All runs share one
 * tokenizer.
 */
#include "link_extractor/html_tokenizer.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// What the tokenizer reports, a line each: "H text" for a heading, "L text |
// url" for a link.
void record_link(void* seen, std::string_view text, std::string_view url) {
  *static_cast<std::string*>(seen) += "L " + std::string(text) + " | " + std::string(url) + "\n";
}

void record_heading(void* seen, std::string_view text) {
  *static_cast<std::string*>(seen) += "H " + std::string(text) + "\n";
}

// Kept out of the stack frame of tokens(): its inline buffers take over twenty times kFieldLimit
// bytes. Since it serves every page in turn, a page that stops inside a tag or an open link must
// leave nothing behind that changes the next result.
parn::HtmlTokenizer tokenizer;

// Feeds `page` in pieces of `piece` bytes (0: whole).
std::string tokens(const std::string& page, std::size_t piece = 0) {
  std::string seen;
  // The sink holds the address of `seen`, and the tokenizer keeps a pointer to the sink, so both
  // locals have to last until finish() has returned. `list` stays null here.
  const parn::LinkSink sink{&seen, record_link, record_heading};
  // With no base, relative URLs are expected back unresolved, as "a.htm" is. The other defaults
  // make the page UTF-8 and not a bookmark file.
  tokenizer.begin(&sink);
  // A step of 0 would never advance the loop below. One more than the size is at least 1 even for
  // an empty page, and takes all of any other page in one step: 10 bytes give a piece of 11.
  if (piece == 0) piece = page.size() + 1;
  for (std::size_t at = 0; at < page.size(); at += piece) {
    // substr() shortens the last piece: 10 bytes in pieces of 4 go in as 4, 4 and 2. The view is
    // made first, so no piece is copied. An empty page is never fed, only begun and finished.
    tokenizer.feed(std::string_view(page).substr(at, piece));
  }
  // Has to come before `seen` is returned: a link or heading still open, as in "<a href=1>One", is
  // reported only here.
  tokenizer.finish();
  return seen;
}

// The page is a std::string, not a char pointer, because one case holds a NUL byte in the middle
// of a tag. An empty `seen` means that nothing may be reported.
struct Case {
  const char* rule;
  std::string page;
  std::string seen;
};

// The page gives what the case says, fed whole and fed a byte at a time.
void expect_seen(const Case& c) {
  // EXPECT rather than ASSERT, so that the second run is still made when this one fails, which
  // tells whether a fault depends on the piece size.
  EXPECT_EQ(c.seen, tokens(c.page)) << c.rule;
  // Pieces of one byte put a boundary inside every tag name, value and end tag, so whatever the
  // tokenizer knows must be carried from one feed() to the next.
  EXPECT_EQ(c.seen, tokens(c.page, 1)) << c.rule << ", fed a byte at a time";
}

TEST(HtmlTokenizer, Rules) {
  // Reports stand in the order they must come: for "<h2>See <a href=s>Search</a></h2>" the heading
  // line is first, though the link closes before the heading does.
  const Case cases[] = {
      // Tags and attributes.
      {"lower case", "<a href=\"a.htm\">A</a>", "L A | a.htm\n"},
      {"any case", "<A HrEf='b.htm'>B</A>", "L B | b.htm\n"},
      {"unquoted", "<a href=c.htm class=x>C</a>", "L C | c.htm\n"},
      {"other attributes first", "<a class=\"x\" id=y href=\"d.htm\">D</a>", "L D | d.htm\n"},
      {"across lines", "<a\n  class=\"x\"\n  href=\"e.htm\"\n>E</a>", "L E | e.htm\n"},
      {"> inside a quoted value", "<a title=\"x>y\" href=\"f.htm\">F</a>", "L F | f.htm\n"},
      {"the first href wins", "<a href=1.htm href=2.htm>G</a>", "L G | 1.htm\n"},
      {"hreflang is not href", "<a hreflang=en>No</a><a hreflang=en href=x>X</a>", "L X | x\n"},
      {"an attribute right after a quoted value", "<a class=\"x\"href=y>Y</a>", "L Y | y\n"},
      {"no href, no link", "<a name=top>Top</a>", ""},
      {"every link of a line", "<a href=1>One</a> and <a href=2>Two</a>", "L One | 1\nL Two | 2\n"},
      // Forms that are read in one go, and their near misses.
      {"plain forms", "<A HREF=\"1\">One</A><a href='2'>Two</a><a HREF=3>Three</A>",
       "L One | 1\nL Two | 2\nL Three | 3\n"},
      {"an empty unquoted value", "<a href=>Empty</a>", "L Empty | \n"},
      {"a TAB or a NUL where the space is",
       "<a\thref=t>Tab</a><a" + std::string(1, '\0') + "href=n>Nul</a>", "L Tab | t\n"},
      {"a space before the value", "<a href= \"s.htm\">Spaced</a>", "L Spaced | s.htm\n"},
      {"bare end tags with attributes", "<h2 x>Head</h2 y><a href=1>L</a z>", "H Head\nL L | 1\n"},
      {"a quoted tag of no interest", "<td title=\"<a href=x>\">text</td>", ""},
      {"> inside a quoted value of a tag of no interest",
       "<p title='x><a href=1>1</a>'><p title=\"x><a href=2>2</a>\">", ""},
      // Text.
      {"inner tags dropped", "<a href=x><b>Bold</b> <i>it</i>alic</a>", "L Bold italic | x\n"},
      {"white space made one space, trimmed", "<a href=x>\n  two \t\r\n words\f </a>",
       "L two words | x\n"},
      {"references kept as written", "<a href=\"q?a=1&amp;b=2\">Fish &amp; chips</a>",
       "L Fish &amp; chips | q?a=1&amp;b=2\n"},
      {"the next <a> ends a link", "<a href=1>One<a href=2>Two</a>", "L One | 1\nL Two | 2\n"},
      {"the end of the page ends a link", "<a href=1>One", "L One | 1\n"},
      {"a page that ends in < inside a link", "<a href=x>a <", "L a < | x\n"},
      {"</ and a space begin a bogus comment", "<a href=x>A</ b>B</a>", "L AB | x\n"},
      {"an image's alt", "<a href=i.htm><img src=i.png alt=\" An  image \"></a>",
       "L An image | i.htm\n"},
      {"the first image only", "<a href=i><img src=1><img alt=second></a>", "L i | i\n"},
      {"no text, no alt: the URL", "<a href=u.htm> </a>", "L u.htm | u.htm\n"},
      {"a blank alt: the URL", "<a href=u.htm><img alt=\" \"></a>", "L u.htm | u.htm\n"},
      // URLs.
      {"URL trimmed, TAB CR LF removed", "<a href=\" a\tb\r\nc.htm \">T</a>", "L T | abc.htm\n"},
      {"a CR or an LF alone in a URL", "<a href=\"a\rb\">1</a><a href=\"c\nd\">2</a>",
       "L 1 | ab\nL 2 | cd\n"},
      {"an in-page jump is no link", "<a href=\"#top\">Top</a><a href=' #x'>X</a>", ""},
      {"an empty href", "<a href=\"\">Here</a>", "L Here | \n"},
      // Headings.
      {"every heading", "<h1>One</h1><H6 class=x>Six</H6>", "H One\nH Six\n"},
      {"heading before its links", "<h2>See <a href=s>Search</a></h2>",
       "H See Search\nL Search | s\n"},
      {"not headings", "<html><head></head><hr><p>Text</p>", ""},
      {"a heading ends at any heading end tag", "<h2>A</h3>b", "H A\n"},
      {"an empty heading", "<h3></h3>", "H \n"},
      {"a heading inside a heading ends the first", "<h1>A<h2>B</h2>", "H A\nH B\n"},
      {"no heading but h1 to h6", "<h1>One<h7>Seven</h7> <h0>Zero</h0></h1>",
       "H OneSeven Zero\n"},
      {"the end of the page ends a heading", "<h2>Head <a href=x>Open", "H Head Open\nL Open | x\n"},
      // Where nothing is found.
      {"comments", "<!-- <a href=no>No</a> --><a href=yes>Yes</a>", "L Yes | yes\n"},
      {"the first --> ends a comment", "<!-- a -- b --><a href=y>Y</a>", "L Y | y\n"},
      {"empty comments", "<!--><a href=1>1</a><!---><a href=2>2</a>", "L 1 | 1\nL 2 | 2\n"},
      {"script", "<script>x = '<a href=no>';</script><a href=y>Y</a>", "L Y | y\n"},
      {"script end tag in any case", "<SCRIPT>if (a</b) {}</ScRiPt ><a href=y>Y</a>",
       "L Y | y\n"},
      {"style, textarea, title",
       "<style>a<h1>no</h1></style><textarea><a href=n></textarea><title><h2>t</title>", ""},
      {"doctype and processing instructions", "<!DOCTYPE html><?xml a=\"<a href=n>\"?>", ""},
      {"a longer name ends no raw text",
       "<textarea></textareas><a href=no>No</a></textarea><a href=y>Y</a>", "L Y | y\n"},
      {"a < right before a raw text end tag", "<title>a<</title><a href=y>Y</a>", "L Y | y\n"},
      {"a lone <", "<a href=x>a < b</a>", "L a < b | x\n"},
      {"a tag cut off by the end", "<a href=x>X</a><a href=\"y", "L X | x\n"},
  };
  for (const Case& c : cases) expect_seen(c);
}

// A TAB is found and dropped wherever it stands in a URL, the last bytes
// that a vector search takes in one load among them.
TEST(HtmlTokenizer, TabAtEveryOffsetOfAUrl) {
  for (std::size_t length = 3; length <= 40; ++length) {
    // Keeps a "u" on both sides of the TAB, so that it is dropped from inside the URL and not
    // trimmed off an end. Length 3 allows only offset 1: "u", TAB, "u" must give "uu". Lengths up
    // to 40 go past loads of 16 and 32 bytes.
    for (std::size_t at = 1; at + 1 < length; ++at) {
      std::string url(length, 'u');
      url[at] = '\t';
      // Fed whole only, since a piece of one byte would leave a vector search nothing to load.
      // With every other byte a "u", a byte lost or kept by mistake shows as a wrong count.
      EXPECT_EQ("L T | " + std::string(length - 1, 'u') + "\n", tokens("<a href=\"" + url + "\">T</a>"))
          << "length " << length << ", TAB at " << at;
    }
  }
}

TEST(HtmlTokenizer, FieldsAreCutAtTheLimit) {
  const std::size_t limit = parn::kFieldLimit;
  const std::string x(limit, 'x');
  // The URL is ten bytes over the limit and must lose exactly those ten. The second text fits, so
  // it must come back whole, less its leading space. The third fills the buffer, so neither the
  // pending space nor the "y" after it may be added.
  const Case cases[] = {
      {"a URL", "<a href=\"" + std::string(limit + 10, 'u') + "\">T</a>",
       "L T | " + std::string(limit, 'u') + "\n"},
      // Taken a byte at a time, as a text over half the room left is.
      {"a text over half the limit that starts with white space",
       "<a href=u> " + x.substr(0, limit / 2 + 1) + "</a>", "L " + x.substr(0, limit / 2 + 1) + " | u\n"},
      {"a text at exactly the limit, a space pending", "<a href=u>" + x + " y</a>", "L " + x + " | u\n"},
  };
  for (const Case& c : cases) expect_seen(c);
}

}  // namespace
