/*
 * Feeds small pages to one shared tokenizer and compares what it reports with expected lines of
 * text. tokens() does one run: begin() with a fresh recorder, feed() for each piece, finish(), and
 * then the recorder's lines. "L text | href" stands for a link, "H text" for a heading, and "D"
 * and "/D" for the start and end of a bookmark file's list. expect_seen() repeats a page in pieces
 * and with the quick paths off, since the lines must not depend on how the bytes arrive or which
 * code reads them. Settings made on the tokenizer between runs have to last through begin().
 */
#include "link_extractor/html/html_tokenizer.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support/link_recorder.h"

namespace {

constexpr parn::PageFormat kBookmarkFile = parn::PageFormat::kBookmarkFile;

// Shared by the tests and reused for page after page, so begin() has to clear whatever the page
// before left half read. The choices made by use_quick_paths() and pass_over_with() are no part of
// a page: they hold until the next such call.
parn::HtmlTokenizer tokenizer;

// What the tokenizer reports (test_support/link_recorder.h) when it is fed
// `page` in pieces of `piece` bytes (0: whole), with the page's address
// `base` (empty: none).
std::string tokens(const std::string& page, std::size_t piece = 0, const std::string& base = "",
                   parn::PageFormat format = parn::PageFormat::kHtml) {
  // parse_url() writes the address here and base_url only points at it, so the bytes have to stay
  // put until finish(). Being static, they are overwritten by the next call that has a base.
  static char base_bytes[4096];
  parn::WebUrl base_url;
  base_url.bytes = base_bytes;
  base_url.capacity = sizeof base_bytes;
  // No case expects this text, so an address that does not parse shows up as a mismatch instead of
  // a run without a base.
  if (!base.empty() && !parn::parse_url(base, nullptr, &base_url)) return "bad base";
  test_support::LinkRecorder recorder;
  tokenizer.begin(&recorder, base.empty() ? nullptr : &base_url, format);
  // A step of 0 would never get through a page. One more than the size gives a single piece; an
  // empty page is never fed at all, only begun and finished.
  if (piece == 0) piece = page.size() + 1;
  for (std::size_t at = 0; at < page.size(); at += piece) {
    // substr() shortens the last piece to what is left: a page of 100 bytes in pieces of 97 is fed
    // as 97 and 3.
    tokenizer.feed(std::string_view(page).substr(at, piece));
  }
  // Needed before the lines are read: a link or heading still open, as in "<a href=1>One", is
  // ended by the end of the page, which feed() cannot know of.
  tokenizer.finish();
  return recorder.seen;
}

struct Case {
  // What the row shows; used only in the message of a failure.
  const char* rule;
  // A std::string and not a C string, as a page may hold a NUL byte.
  std::string page;
  // The recorder's lines in the order of the reports, each ended by a line feed; empty when
  // nothing may be reported.
  std::string seen;
};

// The page gives what the case says, fed whole and fed a byte at a time,
// and with every tag read through the states.
void expect_seen(const Case& c) {
  // With the whole page at hand the quick paths get their chance, as they only take what stands
  // complete before the end of the bytes.
  EXPECT_EQ(c.seen, tokens(c.page)) << c.rule;
  // Pieces of one byte are shorter than the four bytes quick_tag() asks for, and they put a
  // boundary inside every tag, reference and comment, so what is half read must carry over from
  // one feed() to the next.
  EXPECT_EQ(c.seen, tokens(c.page, 1)) << c.rule << ", fed a byte at a time";
  // The third run tells a fault of the quick paths from one of the piece boundaries. The checks
  // are EXPECT and not ASSERT, so that a mismatch still reaches the line that turns the quick
  // paths on again.
  tokenizer.use_quick_paths(false);
  EXPECT_EQ(c.seen, tokens(c.page)) << c.rule << ", through the states";
  tokenizer.use_quick_paths(true);
}

// One row for each rule of reading. The rows on text and URLs also fix what is written out: markup
// characters stay references ("&lt;"), other references become UTF-8, and an "&" that begins no
// reference becomes "&amp;". A link without text takes the first image's alt, then its aria-label,
// then its title, then its URL.
TEST(HtmlTokenizer, Rules) {
  // Two near misses of plain_link_tag(), which wants "<a href=" with exactly a space as its third
  // byte, as only the letters may differ in case. A TAB there fails the comparison, and the states
  // still find the link; a NUL does not end the tag's name, so there is no <a> at all. "<a href=>"
  // does match, with an empty href, and must still give no line.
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
      {"an empty unquoted value is no link", "<a href=>Empty</a>", ""},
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
      {"references of markup stay references", "<a href=\"q?a=1&amp;b=2\">Fish &amp; chips &lt;3</a>",
       "L Fish &amp; chips &lt;3 | q?a=1&amp;b=2\n"},
      {"other references decoded", "<a href=\"i?&#64;x=&eacute\">J&uuml;rgen &#x2212; &#8364;</a>",
       "L J\xC3\xBCrgen \xE2\x88\x92 \xE2\x82\xAC | i?@x=\xC3\xA9\n"},
      {"every & of a text made a reference", "<a href=x>AT&T &amp;amp; &nosuch;</a>",
       "L AT&amp;T &amp;amp; &amp;nosuch; | x\n"},
      {"quotes that references stand for", "<a href=\"a&#39;b&quot;\">&quot;q&quot; \"r\" &apos;s&#39;</a>",
       "L &quot;q&quot; \"r\" &#39;s&#39; | a&#39;b\"\n"},
      {"legacy names without \";\", the longest", "<a href=x>&copy2 &notit; &amp</a>",
       "L \xC2\xA9" "2 \xC2\xACit; &amp; | x\n"},
      {"in an attribute, a legacy name before = or a letter stays",
       "<a href=\"?a=1&copy=2&copyx&copy;\">T</a>", "L T | ?a=1&amp;copy=2&amp;copyx\xC2\xA9\n"},
      {"numbers out of range, C1 controls as windows-1252", "<a href=x>&#0;&#xD800;&#x110000;&#x80;&#150;</a>",
       "L \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC\xE2\x80\x93 | x\n"},
      {"no digits, no reference", "<a href=x>&#; &#x; &# 1</a>", "L &amp;#; &amp;#x; &amp;# 1 | x\n"},
      {"white space that references stand for", "<a href=x>&#32; a&#10;&Tab; b &#9;</a>", "L a b | x\n"},
      {"a tag ends a reference", "<a href=x>&amp<b>;</b> &e<!-- -->acute;</a>",
       "L &amp;; &amp;eacute; | x\n"},
      {"the next <a> ends a link", "<a href=1>One<a href=2>Two</a>", "L One | 1\nL Two | 2\n"},
      {"the end of the page ends a link", "<a href=1>One", "L One | 1\n"},
      {"a page that ends in < inside a link", "<a href=x>a <", "L a < | x\n"},
      {"</ and a space begin a bogus comment", "<a href=x>A</ b>B</a>", "L AB | x\n"},
      {"an image's alt", "<a href=i.htm><img src=i.png alt=\" An  image &amp;\"></a>",
       "L An image &amp; | i.htm\n"},
      {"the first image only", "<a href=i><img src=1><img alt=second></a>", "L i | i\n"},
      {"no text, no alt: the URL", "<a href=u.htm> </a>", "L u.htm | u.htm\n"},
      {"then the aria-label, then the title",
       "<a title=T aria-label=' A &lt; ' href=1><img alt=''></a><a href=2 title='T&#33;'></a>"
       "<a href=3 title=\"\" aria-label=></a>",
       "L A &lt; | 1\nL T! | 2\nL 3 | 3\n"},
      {"the alt before them", "<a href=1 title=T aria-label=A><img alt=I></a>", "L I | 1\n"},
      {"a blank alt: the URL", "<a href=u.htm><img alt=\" \"></a>", "L u.htm | u.htm\n"},
      // URLs.
      {"URL trimmed, TAB CR LF removed", "<a href=\" a\tb\r\nc.htm \">T</a>", "L T | abc.htm\n"},
      {"a CR or an LF alone in a URL", "<a href=\"a\rb\">1</a><a href=\"c\nd\">2</a>",
       "L 1 | ab\nL 2 | cd\n"},
      {"an in-page jump is no link", "<a href=\"#top\">Top</a><a href=' #x'>X</a>", ""},
      {"an empty href is no link", "<a href=\"\">Here</a><a href=' '>Here</a>", ""},
      {"an in-page jump by a reference", "<a href=\"&#35;top\">Top</a><a href=\"&#x1f;#x\">X</a>", ""},
      {"C0 controls and spaces around a URL", "<a href=\"&#1; a b&#31; \">T</a>", "L T | a b\n"},
      // Headings.
      {"every heading", "<h1>One</h1><H6 class=x>Six</H6>", "H One\nH Six\n"},
      {"heading before its links", "<h2>See <a href=s>Search</a></h2>",
       "H See Search\nL Search | s\n"},
      {"a heading keeps its in-page links' words and leaves out their signs",
       "<h2 id=b>Built-in <a href='#b'>Functions</a>&para;<a class=headerlink href=\"#b\">&para;</a></h2>",
       "H Built-in Functions\xC2\xB6\n"},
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
  // The last row ends inside a quoted value and is run three times, so the second and third runs
  // come out right only if begin() forgets the open tag.
  for (const Case& c : cases) expect_seen(c);
}

// Outside links and headings, text and tags of no interest are passed over
// 64 bytes at a time. Each row, after text and tags of every length up to
// three such blocks, and fed whole or in pieces that end anywhere, reads as
// the case says and as through the states, in every build of that quick
// path.
TEST(HtmlTokenizer, PassesOverTagsOfNoInterest) {
  // In "<b x <a href=n>" the "<a" is found as a tag that may matter, but tag_at_end() gives the
  // "<b" still open before it, so it is skipped as a byte of that tag. In "<b title=\">\"<a
  // href=n>" the quote has the tag read whole; attributes_end() gives up at the "<" after the
  // closing quote, and the states read on to the ">" after "href=n". Either way N is no link and X
  // is the only one.
  const Case cases[] = {
      {"quotes in text", "it's \"quoted\" <a href=x>X</a>", "L X | x\n"},
      {"a < in a tag is a byte of it", "<b x <a href=n>N</a> <a href=x>X</a>", "L X | x\n"},
      {"a > in a quoted value", "<b title=\"a>b\"><a href=x>X</a>", "L X | x\n"},
      {"a > in a quoted value ends no tag", "<b title=\">\"<a href=n>N</a> <a href=x>X</a>", "L X | x\n"},
      {"a link in a quoted value is none", "<b title='<a href=n>'><a href=x>X</a>", "L X | x\n"},
      {"a quote in an attribute's name", "<b a\"b><a href=x>X</a>", "L X | x\n"},
      {"an end tag's quoted value", "</b x=\">\"><a href=x>X</a>", "L X | x\n"},
      {"a bogus comment ends at the first >", "</ x=\"><a href=y>Y</a> <?p \"><a href=x>X</a>",
       "L Y | y\nL X | x\n"},
      {"a comment", "<!-- <a href=n>N</a> --> <a href=x>X</a>", "L X | x\n"},
      {"a lone < in text", "a < b <3 <a href=x>X</a>", "L X | x\n"},
      {"tags whose first letters are those of tags that matter",
       "<TR><TD>c</TD><Table><tbody><thead><span><strong><abbr>a</abbr><hr><h7>7</h7><body>"
       "<a href=x>X</a>",
       "L X | x\n"},
      {"a heading with attributes", "<h2 class=\"x\">Head</h2><H6\n>Six</H6 >", "H Head\nH Six\n"},
      {"raw text", "<script>\"<a href=n>\"</script><TITLE>t</TITLE><a href=x>X</a>", "L X | x\n"},
      {"quoted attributes", "<span class=\"c\">s</span><a class=\"k\" href=\"x\">X</a>", "L X | x\n"},
      {"a long tag", "<div " + std::string(150, 'x') + " y=\"z\"><a href=x>X</a>", "L X | x\n"},
      {"a tag cut off by the end", "<div class=\"", ""},
  };
  // 49 bytes, with no link or heading and no quote. A quote would spoil the rows: cut inside a
  // quoted value, the ">" put after the filler would not end the tag, and the row of the cut-off
  // tag needs its quote to stay open to the end of the page. Two fillers after the row, 98 bytes,
  // are more than the 68 that next_tag_that_may_matter() needs ahead of it, so the row is not left
  // to the tail.
  const std::string filler = "Text <b>in</b> <i class=c>lines</i>, more words.\n";
  for (const Case& c : cases) {
    // Moves the row on by one byte at a time, so that each of its bytes comes to stand at every
    // place of a 64-byte block, the first and last included. The row starts at before + 2: with 62
    // it begins exactly at byte 64 of the page.
    for (std::size_t before = 0; before <= 3 * 64; ++before) {
      std::string page;
      while (page.size() < before) page += filler;
      // Cuts the last filler to the exact length. With 7 bytes "Text <b" is left, which the ">"
      // added next makes a whole "<b>".
      page.resize(before);
      // The filler is cut anywhere, even in a tag, which a ">" ends.
      page += "> " + c.page + " " + filler + filler;
      // The states' reading is the measure for the builds below, so it is taken first and checked
      // against the row itself.
      tokenizer.use_quick_paths(false);
      const std::string states = tokens(page);
      // Before the ASSERT, which leaves the test at once when it fails and would otherwise leave
      // the quick paths off.
      tokenizer.use_quick_paths(true);
      ASSERT_EQ(c.seen, states) << c.rule << ", " << before << " bytes before";
      // Each build runs the same template with another way to get the bits of a block, so all must
      // give the same lines.
      for (const auto build : {util::VectorBuild::kPlainTwin, util::VectorBuild::kSse2, util::VectorBuild::kAvx2}) {
        // Where builds() has none for this unit, as for AVX2 when it is not built in, the call
        // returns false and keeps the build in use; running it again would show nothing new.
        if (!tokenizer.pass_over_with(build)) continue;
        const std::string where = std::string(c.rule) + ", " + std::to_string(before) + " bytes before, build " +
                                  std::to_string(static_cast<int>(build));
        EXPECT_EQ(states, tokens(page)) << where;
        // 97 is more than 68, so a piece still has room for a block, and not a multiple of 64, so
        // a block and a tail share the piece. As the row moves, the boundary passes through it:
        // with 90 bytes before, the row starts at byte 92 and is split after its fifth byte.
        EXPECT_EQ(states, tokens(page, 97)) << where << ", in pieces";
      }
      // Undoes the choice of the loop above, which would otherwise hold for later tests too. It
      // stands before the return below for that reason.
      tokenizer.pass_over_with(util::VectorBuild::kWidest);
      // One wrong length is enough to go on; the lengths after it would mostly repeat the same
      // failure.
      if (HasFailure()) return;
    }
  }
}

// A TAB is found and dropped wherever it stands in a URL, the last bytes
// that a vector search takes in one load among them.
// A plain link tag, its text and "</a>" are taken in one go when nothing
// more than a copy makes the line, and the long way in every other case;
// the texts are of eight bytes or more, as those taken in one go are.
TEST(HtmlTokenizer, WholeLinks) {
  // The collector has the last word on a whole link, so most rows hold something that may make it
  // refuse. In the row of the open link, whole_plain_link() sees "<a" where "</a>" should stand,
  // so the first link goes the long way; the second is then met with the first still open, and the
  // first one's line must come out before it. The image stops the quick look in the same way, at
  // "<img".
  const Case cases[] = {
      {"a whole link", "<a href=\"a.htm\">Archive of notes</a>", "L Archive of notes | a.htm\n"},
      {"in a heading, after it", "<h2>The heading <a href='x.htm'>Link in heading</a></h2>",
       "H The heading Link in heading\nL Link in heading | x.htm\n"},
      {"within the page: no line", "<a href=\"#top\">Back to the top</a><a href=b.htm>Another link</a>",
       "L Another link | b.htm\n"},
      {"no href: no line", "<a href=\"\">Nowhere at all</a>", ""},
      {"no text: the href", "<a href=\"c.htm\"></a>", "L c.htm | c.htm\n"},
      {"a reference in the text", "<a href=d.htm>Tools &amp; notes</a>", "L Tools &amp; notes | d.htm\n"},
      {"a reference in the href", "<a href=\"e.htm?a=1&amp;b=2\">Two arguments</a>",
       "L Two arguments | e.htm?a=1&amp;b=2\n"},
      {"a quote in the href", "<a href=f.htm?a'b>Single quoted</a>", "L Single quoted | f.htm?a&#39;b\n"},
      {"white space to collapse", "<a href=g.htm> two  spaces\there </a>", "L two spaces here | g.htm\n"},
      {"a byte that is not ASCII", "<a href=h.htm>caf\xC3\xA9 au lait</a>", "L caf\xC3\xA9 au lait | h.htm\n"},
      {"an open link ends first", "<a href=i.htm>The first one <a href=\"j.htm\">The second one</a>",
       "L The first one | i.htm\nL The second one | j.htm\n"},
      {"an image in it", "<a href=k.htm><img alt=\"Picture\"></a><a href=l.htm>After the image</a>",
       "L Picture | k.htm\nL After the image | l.htm\n"},
  };
  for (const Case& c : cases) expect_seen(c);
  // A base resolves the href; a bookmark file keeps the title as written.
  EXPECT_EQ("L Relative link | http://e.test/d/rel.htm\n",
            tokens("<a href=\"rel.htm\">Relative link</a>", 0, "http://e.test/d/p.htm"));
  // Of the two spaces after the "L", one is the recorder's and one the title's own; the spaces
  // inside and at the end are kept as well.
  EXPECT_EQ("L  Spaced  title  | x.htm\n", tokens("<DT><A HREF=\"x.htm\"> Spaced  title </A>", 0, "", kBookmarkFile));
}

// Headings whose text needs no more than a copy are taken in one go; the
// rest, and those in a link or a heading, go the long way, to the same lines.
TEST(HtmlTokenizer, WholeHeadings) {
  // whole_plain_heading() takes only "</h", a digit from 1 to 6 and ">" right after the text.
  // "</h7>" fails at the digit and does not end the heading, while "</h3>" ends an <h2>. "</h2 x>"
  // fails at the space, but quick_tag() can still read it as a tag by attributes_end(), which also
  // keeps the link in the quoted title from being seen. An empty heading gives a line, unlike an
  // empty link.
  const Case cases[] = {
      {"a whole heading", "<h2>Notes and tools</h2><a href=a>A</a>", "H Notes and tools\nL A | a\n"},
      {"short, attributes on the start tag", "<H3 class=\"x\">Intro</H3>", "H Intro\n"},
      {"empty", "<h1></h1>", "H \n"},
      {"any rank ends it", "<h2>Tools</h3> after", "H Tools\n"},
      {"but no </h7> nor </h0>", "<h2>Tools</h7> and</h0> more</h2>", "H Tools and more\n"},
      {"a reference", "<h4>Q &amp; A</h4>", "H Q &amp; A\n"},
      {"white space to collapse", "<h5>Two  spaces</h5><h5> Lead</h5><h5>Tab\there</h5><h5>ab </h5>",
       "H Two spaces\nH Lead\nH Tab here\nH ab\n"},
      {"an end tag with an attribute", "<h2>Title words</h2 x><h2>B</h2 title='<a href=q>Q</a>'>",
       "H Title words\nH B\n"},
      {"short texts", "<h6>a  b</h6><h6>ab  cd</h6><h6>x&lt;</h6><h6>\xC3\xA9t\xC3\xA9</h6><h6>a\tb</h6>"
       "<h6>A B C D</h6><h6>New one</h6><h6>x\x01</h6><h6>a b</h6><h6>abc\t</h6>",
       "H a b\nH ab cd\nH x&lt;\nH \xC3\xA9t\xC3\xA9\nH a b\nH A B C D\nH New one\nH x\x01\nH a b\nH abc\n"},
      {"a tag in the text", "<h2>Some <b>bold</b> words</h2>", "H Some bold words\n"},
      {"not in a link", "<a href=x.htm>Link <h2>Heading words</h2> text</a>",
       "H Heading words\nL Link Heading words text | x.htm\n"},
      {"nor in a heading", "<h2>Outer <h3>Inner text</h3>", "H Outer\nH Inner text\n"},
  };
  for (const Case& c : cases) expect_seen(c);
  // A bookmark file's folders, quick or through the states, as written.
  for (const bool quick : {true, false}) {
    tokenizer.use_quick_paths(quick);
    // The "D" is the <DL> between the two headings. The second start tag has a quoted attribute,
    // so its end is found by attributes_end() and not by the byte after the digit.
    EXPECT_EQ("H  Spaced  title \nD\nH Toolbar\n",
              tokens("<DT><H3> Spaced  title </H3><DL><p><DT><H3 ADD_DATE=\"1\">Toolbar</H3>", 0, "", kBookmarkFile));
  }
}

TEST(HtmlTokenizer, TabAtEveryOffsetOfAUrl) {
  // Up to 40 bytes, which is more than two loads of 16 or one of 32, so the TAB falls both in full
  // loads and in the rest after them.
  for (std::size_t length = 3; length <= 40; ++length) {
    // Neither the first byte nor the last, where trimming would take the TAB away and the search
    // for it would not be tried.
    for (std::size_t at = 1; at + 1 < length; ++at) {
      std::string url(length, 'u');
      url[at] = '\t';
      // Length 5 with the TAB at 2 is "uu", TAB, "uu", and must give "uuuu": the TAB is dropped
      // and no space takes its place.
      EXPECT_EQ("L T | " + std::string(length - 1, 'u') + "\n", tokens("<a href=\"" + url + "\">T</a>"))
          << "length " << length << ", TAB at " << at;
    }
  }
}

// A text with two spaces side by side at any place, or a tab, is collapsed
// however it is read: the quick look at a whole heading or link finds them.
TEST(HtmlTokenizer, WhiteSpaceAtEveryOffsetOfAText) {
  for (std::size_t length = 3; length <= 40; ++length) {
    // Keeps at least one "t" on each side, so that the white space is inside the text and has to
    // be collapsed, not trimmed.
    for (std::size_t at = 1; at + 2 < length; ++at) {
      const std::string before(at, 't');
      const std::string after(length - at - 2, 't');
      // Both plants are two bytes long, so the text has `length` bytes either way. With length 6
      // and at 2, "tt  tt" gives "tt tt", and "tt", TAB, "ttt" gives "tt ttt".
      for (const auto& [planted, collapsed] : {std::pair{"  ", " "}, std::pair{"\tt", " t"}}) {
        const std::string text = before + planted + after;
        const std::string seen = before + collapsed + after;
        // The same text as a heading and as a link, since the collector takes the two by different
        // calls, plain_heading() and plain_link().
        expect_seen({"", "<h2>" + text + "</h2><a href=u>" + text + "</a>", "H " + seen + "\nL " + seen + " | u\n"});
      }
    }
  }
}

// Links resolved against the page's address and the first <base>.
TEST(HtmlTokenizer, Bases) {
  const std::string links = "<a href=../up.html>Up</a><a href='//h.test/x?&amp;'>H</a>"
                            "<a href=https://abs.test/a/../b>Abs</a><a href=http:same>S</a>";
  // Case with the page's address added. In these rows a <base> counts only if it has an href that
  // gives a URL and stands before the first link; "<a name=top>" is no link, so a <base> after it
  // still counts.
  const struct {
    const char* rule;
    std::string page;
    // Empty for a page without an address, which tokens() hands to begin() as null.
    std::string base;
    std::string seen;
  } cases[] = {
      {"no base: as written", links, "",
       "L Up | ../up.html\nL H | //h.test/x?&amp;\nL Abs | https://abs.test/a/../b\nL S | http:same\n"},
      {"the page's address", links, "http://e.test/d/p.html",
       "L Up | http://e.test/up.html\nL H | http://h.test/x?&amp;\nL Abs | https://abs.test/a/../b\n"
       "L S | http://e.test/d/same\n"},
      {"a relative <base> against the page's address", "<base href=sub/>" + links, "http://e.test/d/p.html",
       "L Up | http://e.test/d/up.html\nL H | http://h.test/x?&amp;\nL Abs | https://abs.test/a/../b\n"
       "L S | http://e.test/d/sub/same\n"},
      {"a relative <base> without one is passed over", "<base href=sub/><a href=x>X</a>", "",
       "L X | x\n"},
      {"an absolute <base> alone", "<BASE target=_top HREF=\"https://b.test/r/&amp;/\"><a href=x>X</a>", "",
       "L X | https://b.test/r/&amp;/x\n"},
      {"the first <base> with an href counts",
       "<base target=x><base href=http://one.test/><base href=http://two.test/><a href=x>X</a>", "",
       "L X | http://one.test/x\n"},
      {"a <base> that is no URL leaves the page's address",
       "<base href=http://><a href=x>X</a>", "http://e.test/", "L X | http://e.test/x\n"},
      {"a <base> after the first link is not looked at",
       "<a href=x>X</a><base href=http://b.test/><a href=x>X</a>", "http://e.test/",
       "L X | http://e.test/x\nL X | http://e.test/x\n"},
      {"one before it is, in any case", "<a name=top></a><BaSe HrEf=http://b.test/><a href=x>X</a>",
       "http://e.test/", "L X | http://b.test/x\n"},
      {"no <base> in comments or scripts",
       "<!-- <base href=http://no.test/> --><script><base href=http://no.test/></script><a href=x>X</a>",
       "http://e.test/", "L X | http://e.test/x\n"},
      {"a link that is no URL stays as written", "<a href=//>X</a><a href='http://h:99999/'>P</a>",
       "http://e.test/", "L X | //\nL P | http://h:99999/\n"},
  };
  for (const auto& c : cases) {
    // Run here and not by expect_seen(), which has no place for a base.
    EXPECT_EQ(c.seen, tokens(c.page, 0, c.base)) << c.rule;
    EXPECT_EQ(c.seen, tokens(c.page, 1, c.base)) << c.rule << ", fed a byte at a time";
  }
}

// A bookmark file's titles stay as written.
TEST(HtmlTokenizer, BookmarkFiles) {
  // Titles as written, an empty one kept; in a document, the usual rules.
  const std::string page = "<H3>Bar<a href='#x'>#</a></H3><A HREF=\"\">Empty</A>"
                           "<A HREF=\"t.html\" title=Title></A><A HREF=\"i.html\"><img alt=Alt></A>"
                           "<A HREF=u.html>  two  spaces </A><A HREF=r.html> R  &amp;&#9;D </A>";
  // In a bookmark file an empty href still gives a line, and an empty title stays empty: neither
  // the title attribute nor the alt fills it. The TAB that "&#9;" stands for does become a space.
  // The link to "#x" gives no line of its own, but its "#" stays in the heading.
  EXPECT_EQ("H Bar#\nL Empty | \nL  | t.html\nL  | i.html\nL   two  spaces  | u.html\n"
            "L  R  &amp; D  | r.html\n",
            tokens(page, 0, "", kBookmarkFile));
  // The same page as a document: the "#" of the in-page link and the link with the empty href are
  // gone, and title, alt and collapsed spaces are back.
  EXPECT_EQ("H Bar\nL Title | t.html\nL Alt | i.html\nL two spaces | u.html\nL R &amp; D | r.html\n",
            tokens(page));
  // The lists of folders, each after what stands before it, in whichever
  // way the tags are read; a document's are not reported.
  const std::string folders = "<DL><p><DT><H3 ADD_DATE=\"1\">F\n</H3>\n<DL><p>\n<DT><A HREF=a>A</A>\n"
                              "</DL><p><dl class='x'><DT><H3>G<DL></dl ><DT><A HREF=b>B</DL>";
  // What is open is reported before the list that ends it: "H G" before the "D" of the <DL> inside
  // it, "L B" before the last "/D". Four lists open and three close; no "/D" is made up for the
  // first. The line feed after F becomes a space, which is kept.
  const std::string seen = "D\nH F \nD\nL A | a\n/D\nD\nH G\nD\n/D\nL B | b\n/D\n";
  EXPECT_EQ(seen, tokens(folders, 0, "", kBookmarkFile));
  EXPECT_EQ(seen, tokens(folders, 1, "", kBookmarkFile));
  // In a document <DL> does not end a heading, so G runs on to the end of the page and takes in
  // the link's B.
  EXPECT_EQ("H F\nL A | a\nH GB\nL B | b\n", tokens(folders));
}

TEST(HtmlTokenizer, FieldsAreCutAtTheLimit) {
  const std::size_t limit = parn::kFieldLimit;
  const std::string x(limit, 'x');
  // A field too long is cut and not dropped: the URL loses its last 10 bytes. In the last row the
  // text is already full when " y" comes, so neither the pending space nor the "y" may be written.
  // In the middle row the leading space must not use up room.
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

namespace {

// A heading's rank, read by the quick path ("<h6>") and by the states.
TEST(HtmlTokenizer, HeadingRanks) {
  test_support::LinkRecorder recorder;
  // Has the recorder write the rank after the "H"; the other tests leave it off, and their lines
  // have no digit.
  recorder.ranks = true;
  tokenizer.begin(&recorder);
  // Two start tags end right after the digit, one has an attribute and one a line feed before its
  // ">". The rank is the digit's value whatever follows it, so "<h3 class=x>" gives 3.
  tokenizer.feed("<h1>a</h1><H6>b</H6><h3 class=x>c</h3><h2\n>d</h2>");
  tokenizer.finish();
  EXPECT_EQ("H1 a\nH6 b\nH3 c\nH2 d\n", recorder.seen);
}

}  // namespace
