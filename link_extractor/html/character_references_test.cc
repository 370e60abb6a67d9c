/*
 * Tests decode_references() through its public call alone, with decoded() wrapping it in a buffer
 * and returning the bytes it reports as a string. One test walks a table in which a row pairs an
 * input and a kind of text with the bytes expected, so a new rule needs just a new row. The other
 * narrows the room to see where the output stops.
 */
#include "link_extractor/html/character_references.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using parn::References;

// `room` may be 256 at most, the size of the buffer, as decode_references() knows no other bound.
std::string decoded(const std::string& in, References kind, std::size_t room = 256) {
  char out[256];
  return std::string(out, parn::decode_references(in, kind, out, room));
}

// HTML's rules for references, one edge each.
TEST(CharacterReferences, Decodes) {
  // `in` is a std::string and not a char pointer so that a row can hold a zero byte, as the tag
  // boundary row does.
  const struct {
    const char* rule;
    std::string in;
    References kind;
    std::string out;
  } cases[] = {
      {"a name", "&eacute;", References::kText, "\xC3\xA9"},
      {"a name of two characters", "&NotEqualTilde;", References::kUrl, "\xE2\x89\x82\xCC\xB8"},
      {"a legacy name without its ;", "&copy 1", References::kText, "\xC2\xA9 1"},
      {"a name that needs its ;", "&hellip x", References::kText, "&amp;hellip x"},
      {"no name", "&zz; & a", References::kText, "&amp;zz; &amp; a"},
      {"decimal and hexadecimal", "&#65;&#x42;&#X43", References::kText, "ABC"},
      {"&#0; is U+FFFD", "&#0;", References::kUrl, "\xEF\xBF\xBD"},
      {"past U+10FFFF is U+FFFD", "&#x110000;&#99999999999;", References::kUrl,
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate is U+FFFD", "&#xD800;", References::kUrl, "\xEF\xBF\xBD"},
      {"&#128; is the euro sign by the C1 table", "&#128;", References::kUrl, "\xE2\x82\xAC"},
      {"&#130; is a low quotation mark", "&#130;", References::kUrl, "\xE2\x80\x9A"},
      {"&#159; is Y with diaeresis", "&#159;", References::kUrl, "\xC5\xB8"},
      {"&#129;, none in the table, stays U+0081", "&#129;", References::kUrl, "\xC2\x81"},
      {"&#160; is past the table", "&#160;", References::kUrl, "\xC2\xA0"},
      {"a digitless &#", "&#; &#x;", References::kText, "&amp;#; &amp;#x;"},
      {"markup a reference stood for stays text", "&lt;&gt;&quot;&apos;", References::kText,
       "&lt;&gt;&quot;&#39;"},
      {"but is the character in a URL", "&lt;&quot;", References::kUrl, "<\""},
      {"a legacy name before = in an attribute stays", "?a=1&copy=2", References::kAttributeText,
       "?a=1&amp;copy=2"},
      {"and before a letter in a URL", "?x&copyz", References::kUrl, "?x&copyz"},
      {"a tag boundary ends a reference", std::string("&amp") + parn::kTagBoundary + ";", References::kText,
       "&amp;;"},
  };
  // EXPECT_EQ goes on after a mismatch, so one run names each rule that fails.
  for (const auto& c : cases) EXPECT_EQ(c.out, decoded(c.in, c.kind)) << c.rule;
}

// A character's form is written whole or not at all.
TEST(CharacterReferences, CutsAtWholeCharacters) {
  // The accented letter takes two bytes: after "a" a room of 2 has one left and drops it, a room
  // of 3 holds it exactly.
  EXPECT_EQ("a", decoded("a&eacute;", References::kUrl, 2));
  EXPECT_EQ("a\xC3\xA9", decoded("a&eacute;", References::kUrl, 3));
  // In a text "&" is written in five bytes, one more than the room.
  EXPECT_EQ("", decoded("&amp;", References::kText, 4));
}

}  // namespace
