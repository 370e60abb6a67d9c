// The link collector, fed tag events without any HTML: the rules that make
// texts, fallbacks, URLs and the order of what is reported.
#include "link_extractor/html/link_collector.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support/link_recorder.h"

namespace {

// One collector serves the whole file, because its buffers are too large for the stack and the
// cases' captureless lambdas must be able to reach it. Nothing resets it between cases except
// begin(), so state that survived begin() would show up in the next case's output.
parn::LinkCollector collector;

// What a case feeds the collector: attribute values as a page gives them.
struct Events {
  // The same five buffers are used for each link of a case. start_link() needs its values
  // unchanged until the link ends, so a buffer may be refilled only when no open link still
  // depends on it.
  parn::AttributeValue href, aria_label, title, alt, base;

  static void set(parn::AttributeValue& value, std::string_view bytes) {
    value.length = 0;
    value.add_all(bytes.data(), bytes.size());
  }
  // Ends the open link before the buffers are refilled: its text may still have to come from the
  // old aria-label or title. An attribute left out is passed as an empty value, not as null.
  void a(std::string_view url, std::string_view aria = "", std::string_view title_text = "") {
    collector.end_link();
    set(href, url);
    set(aria_label, aria);
    set(title, title_text);
    collector.start_link(href, aria_label, title);
  }
  // As a page's tokenizer, it keeps the alt of a link's first image.
  void img(std::string_view alt_text) {
    // wants_alt() turns false once the link has an image, so a second image leaves the stored alt
    // alone. Copying "second" over it would change the value that the first image gave and that
    // the link's text is taken from at its end.
    if (collector.wants_alt()) set(alt, alt_text);
    collector.image(alt);
  }
  // By default a piece counts as coming after a tag; false makes it continue the piece before it,
  // as when a tokenizer hands over one run of text in parts.
  void text(std::string_view bytes, bool after_tag = true) { collector.text(bytes, after_tag); }
  void base_href(std::string_view url) {
    set(base, url);
    collector.base(base);
  }
};

// `events` is a plain function pointer, so a case's lambda can capture nothing and works on its
// argument and on statics. `seen` is what the recorder should hold: "L text | url" for a link, "H
// text" for a heading, "D" and "/D" for a list's start and end.
struct CollectorCase {
  const char* rule;
  void (*events)(Events&);
  std::string seen;
  parn::PageFormat format = parn::PageFormat::kHtml;
};

// finish() reports whatever link or heading is still open, which is why many cases never close
// theirs. With no address there is no base, and a relative href such as "u" is reported as
// written.
std::string collect(const CollectorCase& c, const parn::WebUrl* address = nullptr) {
  test_support::LinkRecorder recorder;
  static Events events;
  collector.begin(&recorder, address, c.format, nullptr);
  c.events(events);
  collector.finish();
  return recorder.seen;
}

TEST(LinkCollector, Rules) {
  // A "&" or "<" in the expected texts stands as a reference. In the case of the cut reference,
  // "&amp" before the tag is read by itself and gives "&amp;", and the ";" after the tag stays
  // text, hence "&amp;;y".
  const CollectorCase cases[] = {
      {.rule = "white space runs are one space, trimmed, across pieces and tags",
       .events = [](Events& e) { e.a("u"), e.text("  Two\n"), e.text(" words ", false), e.text("\there  "); },
       .seen = "L Two words here | u\n"},
      {.rule = "an empty text takes the first image's alt",
       .events = [](Events& e) { e.a("u", "Aria", "Title"), e.img(" The  alt "), e.img("second"); },
       .seen = "L The alt | u\n"},
      {.rule = "then the aria-label", .events = [](Events& e) { e.a("u", " Aria ", "Title"), e.img(""); },
       .seen = "L Aria | u\n"},
      {.rule = "then the title", .events = [](Events& e) { e.a("u", "", "Title"); }, .seen = "L Title | u\n"},
      {.rule = "then the URL", .events = [](Events& e) { e.a("u", " ", " "), e.text(" "); }, .seen = "L u | u\n"},
      {.rule = "a bookmark file's titles as written, an empty one kept",
       .events = [](Events& e) { e.a("u", "Aria"), e.img("Alt"), e.a("v"), e.text(" a \n b "); },
       .seen = "L  | u\nL  a   b  | v\n",
       .format = parn::PageFormat::kBookmarkFile},
      {.rule = "references decoded, a tag ending one cut short",
       .events = [](Events& e) { e.a("u"), e.text("x &lt; &amp", false), e.text(";y"); },
       .seen = "L x &lt; &amp;;y | u\n"},
      {.rule = "in-page and empty URLs give no link; the next <a> ends one",
       .events = [](Events& e) { e.a("#top"), e.text("Top"), e.a(""), e.text("Here"), e.a(" \t#x"), e.a("v"); },
       .seen = "L v | v\n"},
      {.rule = "in a bookmark file an empty URL gives one",
       .events = [](Events& e) { e.a(""), e.text("Here"); },
       .seen = "L Here | \n",
       .format = parn::PageFormat::kBookmarkFile},
      {.rule = "a heading before the links inside it, less its in-page links' text",
       .events = [](Events& e) {
         // The tag between "Name" and "In" adds no space, so the heading is "NameIn". The link to
         // in.html is closed first but held, and comes out after the heading; "#name" gives no
         // line of its own, and its "#" leaves the heading.
         collector.start_heading(2), e.text("Name"), e.a("in.html"), e.text("In"), collector.end_link(),
             e.a("#name"), e.text("#"), collector.end_link(), collector.end_heading(), e.a("after");
       },
       .seen = "H NameIn\nL In | in.html\nL after | after\n"},
      {.rule = "an in-page link's text leaves its heading only where it is a sign",
       .events = [](Events& e) {
         // Dropping a sign puts the heading back as it was before the link, pending space
         // included: "Title", a space, the pilcrow dropped, then "x" gives "Title x". The arrow
         // and emoji go too, while the Japanese character and "1." stay. The expected string is
         // split before "1" because a hex escape would otherwise take in that digit.
         collector.start_heading(2), e.a("#t"), e.text("Title"), collector.end_link(), e.text(" ", false),
             e.a("#p"), e.text(" &para; "), collector.end_link(), e.text("x", false), e.a("#q"),
             e.text("\xE2\x86\x91 \xF0\x9F\x94\x97"), collector.end_link(), e.a("#j"),
             e.text("\xE6\x97\xA5"), collector.end_link(), e.a("#d"), e.text("1."), collector.end_link(),
             collector.end_heading();
       },
       .seen = "H Title x\xE6\x97\xA5""1.\n"},
      {.rule = "or at the heading's end, when that comes first",
       .events = [](Events& e) {
         // The heading ends while its link is still open, so the sign has to be judged there and
         // not only in end_link().
         collector.start_heading(2), e.text("T"), e.a("#p"), e.text("#"), collector.end_heading(),
             collector.start_heading(3), e.a("#q"), e.text("Q"), collector.end_heading();
       },
       .seen = "H T\nH Q\n"},
      {.rule = "an in-page link begun before its heading takes nothing from it",
       .events = [](Events& e) { e.a("#x"), collector.start_heading(1), e.text("In"), collector.end_heading(); },
       .seen = "H In\n"},
      {.rule = "a bookmark file's heading keeps its signs",
       .events = [](Events& e) { collector.start_heading(3), e.text("F"), e.a("#p"), e.text("#"), collector.end_heading(); },
       .seen = "H F#\n",
       .format = parn::PageFormat::kBookmarkFile},
      {.rule = "a heading inside a heading ends the first; the page's end ends both",
       .events = [](Events& e) { collector.start_heading(2), e.text("A"), collector.start_heading(3), e.a("u"), e.text("B"); },
       .seen = "H A\nH B\nL B | u\n"},
      {.rule = "lists only in bookmark files", .events = [](Events&) { collector.list(false), collector.list(true); },
       .seen = ""},
      {.rule = "a list ends what is open before it",
       .events = [](Events& e) { collector.start_heading(3), e.text("F"), collector.list(false), e.a("u"), e.text("U"), collector.list(true); },
       .seen = "H F\nD\nL U | u\n/D\n",
       .format = parn::PageFormat::kBookmarkFile},
  };
  for (const CollectorCase& c : cases) EXPECT_EQ(c.seen, collect(c)) << c.rule;
}

// What counts as a sign, not a title: no letter or digit, in any script.
TEST(LinkCollector, Signs) {
  const struct {
    const char* text;
    bool sign;
  } cases[] = {
      {"", true},  {" ", true},  {"\xC2\xB6", true},  {"#", true},  {"\xC2\xA7", true},
      {"\xF0\x9F\x94\x97", true},  // U+1F517, a link's emoji
      {"\xE2\x80\x8B", true},       // U+200B, zero width space
      {"\xE2\x9A\x93 \xE2\x86\x91", true},  // anchor, arrow
      {"[\xE2\x88\x92]", true},     // U+2212, minus
      {"\xEF\xBF\xBD", true},       // U+FFFD
      {"&amp; &lt;&#39;", true},
      {"a", false},  {"1", false},  {"Z.", false},  {"&amp;x", false},
      {"\xC3\xA9", false},           // é
      {"\xE6\x97\xA5", false},      // 日
      {"\xC2\xB2", false},           // ², a number
      {"\xE2\x85\xAB", false},      // U+216B, a Roman numeral
      {"\xE2\x91\xA0", false},      // U+2460, a circled digit
      {"\xCE\xA9", false},           // Ω
  };
  for (const auto& c : cases) EXPECT_EQ(c.sign, parn::is_sign(c.text)) << c.text;
}

// A text of words and single spaces goes in as it stands, and any other
// white space is made one space: a white space byte, or a second space,
// planted at every place of texts of many lengths, around the words read
// eight bytes at a time.
TEST(LinkCollector, WhiteSpaceAtEveryPlace) {
  // A plain byte-by-byte model of the white-space rule, kept apart from the collector so that the
  // two can be compared.
  const auto collapsed = [](const std::string& text) {
    std::string out;
    bool pending = false;
    for (const char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        // A space is owed only once something has been written, which drops leading white space;
        // one still owed at the end is never written, which drops trailing white space.
        pending = !out.empty();
        continue;
      }
      if (pending) out += ' ';
      pending = false;
      out += c;
    }
    return out;
  };
  // Static, so that the lambdas below can read them without a capture.
  static std::string text;
  static std::string before;
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string words(length, 'w');
    // Single spaces at 1, 4, 7 and so on: a step of 3 brings them to every offset within eight
    // bytes once the text is 23 bytes long.
    for (std::size_t at = 1; at < length; at += 3) words[at] = ' ';
    for (std::size_t at = 0; at < length; ++at) {
      // The byte 1 is a control character but not white space, so it must come through unchanged.
      for (const char planted : {' ', '\t', '\n', '\x01'}) {
        // The lead decides what is already gathered: nothing, a letter, or a letter with a space
        // owed, where white space planted at 0 must not produce a second space.
        for (const char* lead : {"", "a", "a "}) {
          text = words;
          text[at] = planted;
          before = lead;
          const CollectorCase c = {.rule = "",
                                   .events = [](Events& e) { e.a("u"), e.text(before), e.text(text, false); },
                                   .seen = ""};
          // When only white space was fed, as with length 1 and no lead, the link's text falls
          // back to its URL, "u".
          ASSERT_EQ("L " + (collapsed(before + text).empty() ? "u" : collapsed(before + text)) + " | u\n",
                    collect(c))
              << "\"" << before << "\" then \"" << text << "\"";
        }
      }
    }
    // Two spaces side by side at every place, between words with no other.
    for (std::size_t at = 1; at + 2 < length; ++at) {
      // Both spaces have a letter on either side, so lengths under 4 give no case. At 7 the pair
      // straddles two groups of eight bytes.
      text = std::string(length, 'w');
      text[at] = text[at + 1] = ' ';
      const CollectorCase c = {.rule = "", .events = [](Events& e) { e.a("u"), e.text(text, false); }, .seen = ""};
      ASSERT_EQ("L " + collapsed(text) + " | u\n", collect(c)) << "\"" << text << "\"";
    }
  }
}

// Links are resolved against the page's address, or the first <base>
// before the first link; their "&" and "'" written as references.
TEST(LinkCollector, Base) {
  static char bytes[256];
  parn::WebUrl address;
  address.bytes = bytes;
  address.capacity = sizeof bytes;
  // An assertion that stops the test, since every expected URL below depends on this address.
  ASSERT_TRUE(parn::parse_url("http://page.test/dir/page.html", nullptr, &address));
  const CollectorCase cases[] = {
      {.rule = "the page's address",
       .events = [](Events& e) { e.a("x?a=1&amp;b='2'"), e.text("X"); },
       .seen = "L X | http://page.test/dir/x?a=1&amp;b=&#39;2&#39;\n"},
      {.rule = "a <base>, resolved against the address",
       .events = [](Events& e) { e.base_href("../other/"), e.a("x"), e.text("X"), e.base_href("/late/"), e.a("y"); },
       .seen = "L X | http://page.test/other/x\nL http://page.test/other/y | http://page.test/other/y\n"},
      {.rule = "a Ctrl-Z, which the list line drops, is not read as part of the URL",
       .events = [](Events& e) { e.a("//h\x1a#x"), e.text("H"); },
       .seen = "L H | http://h/#x\n"},
      {.rule = "a URL that stands alone stays as written",
       .events = [](Events& e) { e.a("HTTPS://Other.test/a/../b"), e.text("O"); },
       .seen = "L O | HTTPS://Other.test/a/../b\n"},
      {.rule = "an href a browser refuses stays as written",
       .events = [](Events& e) { e.a("//[v1.x]/"), e.text("V"), e.a("\\\\xn--"), e.text("X"), e.a("//a%da/"); },
       .seen = "L V | //[v1.x]/\nL X | \\\\xn--\nL //a%da/ | //a%da/\n"},
      {.rule = "an empty href gives no link in a page",
       .events = [](Events& e) { e.a(""), e.text("E"); },
       .seen = ""},
      {.rule = "but in a bookmark file, one to the page's address",
       .events = [](Events& e) { e.a(""), e.text("E"); },
       .seen = "L E | http://page.test/dir/page.html\n",
       .format = parn::PageFormat::kBookmarkFile},
  };
  // The address is shared by all cases, but the <base> of one must not reach the next: the last
  // case expects /dir/page.html again, not /other/.
  for (const CollectorCase& c : cases) EXPECT_EQ(c.seen, collect(c, &address)) << c.rule;
}

}  // namespace
