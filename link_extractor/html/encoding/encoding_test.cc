/*
 * Tests the streaming decoder, the encoder and the label lookup against tables of edge cases, then
 * sweeps whole encodings in both directions. Decode() drives a fresh Decoder over the input until
 * it is used up and finishes it, so its callers compare complete UTF-8 text. The sweeps chain the
 * two halves: bytes are decoded, the single code point is taken out of the UTF-8 and encoded, and
 * the result is decoded again. Decoder and Encoder both hold state between calls, so finish() has
 * to come after the last piece of a stream for its remaining bytes to appear.
 */
#include "link_extractor/html/encoding/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parn::encoding {
namespace {

using std::literals::string_view_literals::operator""sv;

// The UTF-8 of a whole stream, fed in chunks of `chunk` bytes into an
// output of `room` bytes.
std::string Decode(Encoding encoding, std::string_view bytes, std::size_t chunk = 1 << 20,
                   std::size_t room = 1 << 12) {
  Decoder decoder(encoding);
  std::string text;
  // finish() writes into this same buffer, so it is made at least kFinishRoom long even when the
  // caller asks for a smaller room. decode() is still told the smaller figure.
  std::vector<char> out(room < Decoder::kFinishRoom ? Decoder::kFinishRoom : room);
  while (!bytes.empty()) {
    std::string_view piece = bytes.substr(0, chunk);
    bytes.remove_prefix(piece.size());
    // decode() may stop before the end of the piece when the output runs short, so the unread rest
    // is offered again with the buffer emptied. room must be at least Decoder::kStepRoom: with
    // less, decode() reads nothing and this loop would not end.
    while (!piece.empty()) {
      DecodeResult result = decoder.decode(piece, out.data(), room);
      text.append(out.data(), result.written);
      piece.remove_prefix(result.read);
    }
  }
  // The end of the stream can itself produce text. The lone lead byte in "a\x93" of Shift_JIS
  // becomes U+FFFD only here, since until now a trail byte might have followed.
  text.append(out.data(), decoder.finish(out.data()));
  return text;
}

// Gives the expected text for a code point by way of the UTF-8 encoder, which keeps the GB 18030
// sweep's expectation apart from the tables under test.
std::string Utf8(char32_t c) {
  Encoder encoder(Encoding::kUtf8);
  char out[Encoder::kMaxLength];
  // Both arguments are evaluated before the constructor copies from out, so the bytes are in place
  // by then.
  return std::string(out, encoder.encode(c, out).length);
}

// The code point `utf8` is the UTF-8 of, 0 unless it is one that is not ASCII.
char32_t OneCodePoint(std::string_view utf8) {
  // Guards the read of utf8[0] below.
  if (utf8.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(utf8[0]);
  // The first byte tells the length of the sequence. Anything below 0xC0 is ASCII or a
  // continuation byte and gives 0, which callers take as "skip this".
  std::size_t length = first < 0xC0 ? 0 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  // Text longer than its first character is turned down here. Big5 0x88 0x62 decodes to U+00CA
  // U+0304, four bytes, while the first byte 0xC3 announces two, so the result is 0.
  if (length == 0 || utf8.size() != length) return 0;
  // The shift leaves the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
  // 4. For E6 97 A5 the value goes 0x6, 0x197, 0x65E5. Continuation bytes are not checked, so the
  // input has to be well-formed UTF-8.
  char32_t value = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = value << 6 | (utf8[i] & 0x3F);
  return value;
}

struct DecodeCase {
  const char* name;
  Encoding encoding;
  // A view built from a plain literal ends at the first zero byte, so rows with zero bytes need
  // the sv suffix. A literal is also split where a hex digit follows a \x escape: "\xD9b" would be
  // read as one escape, hence "\xD9" "b".
  std::string_view bytes;
  // The expected UTF-8, including bytes that were handed back. In Gb18030ThreeBytesHandBackTwo, 81
  // 30 81 20 fails at the space: the first 81 becomes U+FFFD, 30 is decoded again as "0", and the
  // second 81 then fails against the space, which survives as itself.
  std::string_view text;
};

// The edges: characters glibc's tables give otherwise, and where each
// multi-byte decoder puts its U+FFFD, the bytes it hands back decoded after.
const DecodeCase kDecodeCases[] = {
    {"MacintoshIncrement", Encoding::kMacintosh, "\xC6", "\u2206"},
    {"MacCyrillicEuro", Encoding::kXMacCyrillic, "\xFF", "\u20AC"},
    {"Koi8UShortU", Encoding::kKoi8U, "\xAE\xBE", "\u045E\u040E"},
    {"Windows1255HoleInPlace", Encoding::kWindows1255, "a\xD9" "b", "a\uFFFD" "b"},
    {"Windows1258CombiningMarkInOrder", Encoding::kWindows1258, "a\xCC" "b", "a\u0300" "b"},
    {"Iso8859_8IAsIso8859_8", Encoding::kIso8859_8I, "\xE0", "\u05D0"},
    {"XUserDefinedPrivateUse", Encoding::kXUserDefined, "a\x80\xFF", "a\uF780\uF7FF"},
    {"Iso2022JpKatakana", Encoding::kIso2022Jp, "\x1B(I\x31\x5F", "\uFF71\uFF9F"},
    {"Iso2022JpKatakanaOutOfRange", Encoding::kIso2022Jp, "\x1B(I\x60", "\uFFFD"},
    {"Iso2022JpJis0208", Encoding::kIso2022Jp, "\x1B$B\x46\x7C\x1B(Bx", "\u65E5x"},
    {"Iso2022JpRoman", Encoding::kIso2022Jp, "\x1B(J\x5C\x7E", "\u00A5\u203E"},
    {"Iso2022JpTwoEscapesInARow", Encoding::kIso2022Jp, "\x1B(Ba\x1B$B\x1B(Bb", "a\uFFFD" "b"},
    {"Iso2022JpUnknownEscapeHandedBack", Encoding::kIso2022Jp, "\x1B(Z", "\uFFFD(Z"},
    {"Iso2022JpEscapeAtEnd", Encoding::kIso2022Jp, "\x1B", "\uFFFD"},
    {"Iso2022JpEscapeLeadAtEndInKatakana", Encoding::kIso2022Jp, "\x1B(I\x1B$", "\uFFFD\uFF64"},
    {"Iso2022JpTrailCutByEscape", Encoding::kIso2022Jp, "\x1B$B\x46\x1B(Bx", "\uFFFDx"},
    {"Iso2022JpTrailAtEnd", Encoding::kIso2022Jp, "\x1B$B\x46", "\uFFFD"},
    {"Iso2022JpShiftOut", Encoding::kIso2022Jp, "\x0E" "a", "\uFFFD" "a"},
    {"ShiftJisAsciiTrailHandedBack", Encoding::kShiftJis, "\x81 ", "\uFFFD "},
    {"ShiftJisHighTrailSwallowed", Encoding::kShiftJis, "\x81\xFF" "a", "\uFFFD" "a"},
    {"ShiftJisPrivateUse", Encoding::kShiftJis, "\xF0\x40", "\uE000"},
    {"ShiftJisHalfWidthKatakana", Encoding::kShiftJis, "\xB1", "\uFF71"},
    {"ShiftJisLeadAtEnd", Encoding::kShiftJis, "a\x93", "a\uFFFD"},
    {"Gb18030ThreeBytesHandBackTwo", Encoding::kGb18030, "\x81\x30\x81 ", "\uFFFD" "0\uFFFD "},
    {"Gb18030FourBytes", Encoding::kGb18030, "\x81\x30\x81\x30\x84\x31\xA4\x39", "\u0080\uFFFF"},
    {"Gb18030PastTheBmpRanges", Encoding::kGb18030, "\x84\x31\xA5\x30", "\uFFFD" "1\uFFFD"},
    {"Gb18030Supplementary", Encoding::kGb18030, "\x90\x30\x81\x30\xE3\x32\x9A\x35", "\U00010000\U0010FFFF"},
    {"Gb18030PastUnicode", Encoding::kGb18030, "\xE3\x32\x9A\x36", "\uFFFD" "2\uFFFD"},
    {"Gb18030Pointer7457", Encoding::kGb18030, "\x81\x35\xF4\x37", "\uE7C7"},
    {"Gb18030Euro", Encoding::kGbk, "\x80\xA2\xE3", "\u20AC\u20AC"},
    {"Big5TwoCodePoints", Encoding::kBig5, "\x88\x62\x88\x64", "\u00CA\u0304\u00CA\u030C"},
    {"Big5Plane2", Encoding::kBig5, "\x87\x40", "\U000043F0"},
    {"Big5AsciiTrailHandedBack", Encoding::kBig5, "\x81\x40", "\uFFFD@"},
    {"EucJpJis0212", Encoding::kEucJp, "\x8F\xA2\xAF", "\u02D8"},
    {"EucJpHalfWidthKatakana", Encoding::kEucJp, "\x8E\xA1", "\uFF61"},
    {"EucJpAsciiTrailHandedBack", Encoding::kEucJp, "\xA1" "A", "\uFFFD" "A"},
    {"EucJpHighTrailSwallowed", Encoding::kEucJp, "\xA1\x80" "A", "\uFFFD" "A"},
    {"EucKrFirstPointer", Encoding::kEucKr, "\x81\x41", "\uAC02"},
    {"EucKrAsciiTrailOfNoCharacterHandedBack", Encoding::kEucKr, "\xC9\x41", "\uFFFD" "A"},
    {"Utf8OverlongIsTwoErrors", Encoding::kUtf8, "\xE0\x80", "\uFFFD\uFFFD"},
    {"Utf8SurrogateIsThreeErrors", Encoding::kUtf8, "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"Utf8CutAtEndIsOneError", Encoding::kUtf8, "a\xF0\x90\x80", "a\uFFFD"},
    {"Utf8PastUnicode", Encoding::kUtf8, "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"Utf8ByteOrderMarkKept", Encoding::kUtf8, "\xEF\xBB\xBF" "a", "\uFEFF" "a"},
    {"Utf16LeLoneLeadSurrogate", Encoding::kUtf16Le, "\x00\xD8\x41\x00"sv, "\uFFFD" "A"},
    {"Utf16LePair", Encoding::kUtf16Le, "\x3D\xD8\x00\xDE"sv, "\U0001F600"},
    {"Utf16BeLoneTrail", Encoding::kUtf16Be, "\xDC\x00"sv, "\uFFFD"},
    {"Utf16BeOddByteAtEnd", Encoding::kUtf16Be, "\x00" "a\x00"sv, "a\uFFFD"},
    {"ReplacementIsOneError", Encoding::kReplacement, "abc", "\uFFFD"},
    {"ReplacementOfNothingIsNothing", Encoding::kReplacement, "", ""},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of a dump of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, WholeAndInChunks) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(c.text, Decode(c.encoding, c.bytes));
  // Small chunks cut sequences at their inner boundaries, so the decoder has to carry a partial
  // one over to the next call. No chunk of up to three bytes can hold a four-byte GB 18030 or
  // UTF-8 sequence whole. The output room is the least that still guarantees progress.
  for (std::size_t chunk = 1; chunk <= 3; ++chunk) {
    EXPECT_EQ(c.text, Decode(c.encoding, c.bytes, chunk, Decoder::kStepRoom)) << "chunks of " << chunk;
  }
}

// The row names become part of the test names, so they must be unique within the table and use
// letters, digits and underscores alone.
INSTANTIATE_TEST_SUITE_P(Edges, DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(Decoder, StopsShortOfRoomAndGoesOn) {
  Decoder decoder(Encoding::kShiftJis);
  char out[5];
  // U+65E5 takes three of the five bytes. The two left are under kStepRoom, so the second
  // character stays unread and the caller must pass it again.
  DecodeResult result = decoder.decode("\x93\xFA\x96\x7B", out, sizeof out);
  EXPECT_EQ(2u, result.read);  // after one character there is less than kStepRoom left
  EXPECT_EQ("\u65E5", std::string(out, result.written));
  // U+672C would fit exactly in three bytes, but the room is compared with kStepRoom before
  // anything is read, not with what the next character turns out to need.
  result = decoder.decode("\x96\x7B", out, 3);
  EXPECT_EQ(0u, result.read);
  EXPECT_EQ(0u, result.written);
}

TEST(Decoder, FinishStartsANewStream) {
  Decoder decoder(Encoding::kReplacement);
  char out[Decoder::kFinishRoom];
  EXPECT_EQ(3u, decoder.decode("a", out, sizeof out).written);
  // The replacement decoder emits one U+FFFD per stream, however many bytes follow. finish() adds
  // nothing here but clears that state; otherwise the next decode() would write 0 bytes instead of
  // 3.
  EXPECT_EQ(0u, decoder.finish(out));
  EXPECT_EQ(3u, decoder.decode("a", out, sizeof out).written);
}

struct LabelCase {
  std::string_view label;
  bool found;
  // For a label that is not found this is the value preset by the test, so those rows also check
  // that a miss leaves kUtf8 in place.
  Encoding encoding;
};

TEST(FindEncoding, LabelsTrimmedAndInAnyCase) {
  const LabelCase cases[] = {
      {"utf-8", true, Encoding::kUtf8},
      {" \t\n\f\rUTF8 \r\n", true, Encoding::kUtf8},
      {"Shift_JIS", true, Encoding::kShiftJis},
      {"x-sjis", true, Encoding::kShiftJis},
      {"LATIN1", true, Encoding::kWindows1252},
      {"us-ascii", true, Encoding::kWindows1252},
      {"iso-8859-1", true, Encoding::kWindows1252},
      {"csISO2022JP", true, Encoding::kIso2022Jp},
      {"iso-2022-kr", true, Encoding::kReplacement},
      {"hz-gb-2312", true, Encoding::kReplacement},
      {"unicodefffe", true, Encoding::kUtf16Be},
      {"utf-16", true, Encoding::kUtf16Le},
      {"x-user-defined", true, Encoding::kXUserDefined},
      {"ISO-8859-8-I", true, Encoding::kIso8859_8I},
      {"gb2312", true, Encoding::kGbk},
      {"big5-hkscs", true, Encoding::kBig5},
      {"ks_c_5601-1987", true, Encoding::kEucKr},
      {"utf-7", false, Encoding::kUtf8},
      {"", false, Encoding::kUtf8},
      {"  ", false, Encoding::kUtf8},
      {"\vutf-8", false, Encoding::kUtf8},  // a vertical tab is no ASCII whitespace
      {"utf-8 x", false, Encoding::kUtf8},
      {"unicode-1-1-utf-8-and-more", false, Encoding::kUtf8},
      {"\xC5\xBFhift_jis", false, Encoding::kUtf8},  // no Unicode case folding
  };
  for (const LabelCase& c : cases) {
    Encoding encoding = Encoding::kUtf8;
    EXPECT_EQ(c.found, find_encoding(c.label, &encoding)) << c.label;
    EXPECT_EQ(c.encoding, encoding) << c.label;
  }
}

TEST(FindEncoding, EveryNameIsALabel) {
  // Relies on the Encoding values running from 0 to kEncodingCount - 1 without gaps, since each
  // index is cast straight to the enum.
  for (int i = 0; i < kEncodingCount; ++i) {
    Encoding encoding = Encoding::kUtf8;
    EXPECT_TRUE(find_encoding(encoding_name(static_cast<Encoding>(i)), &encoding)) << i;
    EXPECT_EQ(i, static_cast<int>(encoding)) << encoding_name(static_cast<Encoding>(i));
  }
}

struct EncodeCase {
  const char* name;
  // The encoding of the document, which need not be the one written: UTF-16 and replacement
  // documents get UTF-8 bytes.
  Encoding document;
  std::u32string text;
  std::string_view bytes;        // what encode() and finish() write, in order
  // May differ from the input: U+000E in ISO-2022-JP is reported as U+FFFD.
  std::u32string unmappable;     // the code points reported, in order
};

// Where an index has a character at more than one place, rows pin down which bytes are chosen:
// U+2170 is FA 40 in Shift_JIS, and U+2550 is F9 F9 in Big5. The ISO-2022-JP rows trace the
// escapes: for "a", U+65E5, "b" the encoder writes 61, then 1B 24 42 46 7C, then 1B 28 42 62.
const EncodeCase kEncodeCases[] = {
    {"Windows1252Latin", Encoding::kWindows1252, U"caf\u00E9", "caf\xE9", U""},
    {"Windows1252LacksKanji", Encoding::kWindows1252, U"\u65E5", "", U"\u65E5"},
    {"ShiftJisKanji", Encoding::kShiftJis, U"\u65E5\u672C", "\x93\xFA\x96\x7B", U""},
    {"ShiftJisYenAndOverline", Encoding::kShiftJis, U"\u00A5\u203E\u0080", "\x5C\x7E\x80", U""},
    {"ShiftJisMinusSign", Encoding::kShiftJis, U"\u2212", "\x81\x7C", U""},
    {"ShiftJisHalfWidthKatakana", Encoding::kShiftJis, U"\uFF71", "\xB1", U""},
    {"ShiftJisSkipsNecSelectedRows", Encoding::kShiftJis, U"\u2170", "\xFA\x40", U""},
    {"ShiftJisLacksPrivateUse", Encoding::kShiftJis, U"\uE000", "", U"\uE000"},
    {"EucJpKanjiAndKatakana", Encoding::kEucJp, U"\u65E5\uFF71", "\xC6\xFC\x8E\xB1", U""},
    {"EucJpYenAndOverline", Encoding::kEucJp, U"\u00A5\u203E", "\x5C\x7E", U""},
    {"EucJpTakesNecSelectedRows", Encoding::kEucJp, U"\u2170", "\xFC\xF1", U""},
    {"EucJpLacksJis0212", Encoding::kEucJp, U"\u02D8", "", U"\u02D8"},
    {"Gb18030TwoBytes", Encoding::kGb18030, U"\u00E9\u20AC", "\xA8\xA6\xA2\xE3", U""},
    {"Gb18030FourBytes", Encoding::kGb18030, U"\u0080\U00010000\U0010FFFF",
     "\x81\x30\x81\x30\x90\x30\x81\x30\xE3\x32\x9A\x35", U""},
    {"Gb18030Pointer7457", Encoding::kGb18030, U"\uE7C7", "\x81\x35\xF4\x37", U""},
    {"Gb18030FormerPrivateUse", Encoding::kGb18030, U"\uE78D\uE864", "\xA6\xD9\xFE\xA0", U""},
    {"Gb18030LacksE5E5", Encoding::kGb18030, U"\uE5E5", "", U"\uE5E5"},
    {"GbkEuroIsOneByte", Encoding::kGbk, U"\u20AC", "\x80", U""},
    {"GbkHasNoFourBytes", Encoding::kGbk, U"\u0080", "", U"\u0080"},
    {"Big5LastPointerOfTheBoxLines", Encoding::kBig5, U"\u2550\u5341", "\xF9\xF9\xA4\x51", U""},
    {"Big5FirstPointerElse", Encoding::kBig5, U"\u4E00", "\xA4\x40", U""},
    {"Big5WritesNoHongKongExtension", Encoding::kBig5, U"\u00CA", "", U"\u00CA"},
    {"EucKrHangul", Encoding::kEucKr, U"\uAC02\uAC00", "\x81\x41\xB0\xA1", U""},
    {"Iso2022JpEscapesAndBack", Encoding::kIso2022Jp, U"a\u65E5b", "a\x1B$B\x46\x7C\x1B(Bb", U""},
    {"Iso2022JpEndsInAscii", Encoding::kIso2022Jp, U"\u65E5", "\x1B$B\x46\x7C\x1B(B", U""},
    {"Iso2022JpKatakanaWidened", Encoding::kIso2022Jp, U"\uFF71", "\x1B$B\x25\x22\x1B(B", U""},
    {"Iso2022JpRoman", Encoding::kIso2022Jp, U"\u00A5a\\", "\x1B(J\x5C" "a\x1B(B\\", U""},
    {"Iso2022JpErrorInAscii", Encoding::kIso2022Jp, U"\u65E5\u20AC", "\x1B$B\x46\x7C\x1B(B", U"\u20AC"},
    {"Iso2022JpShiftOutIsReplacement", Encoding::kIso2022Jp, U"\u000E", "", U"\uFFFD"},
    {"Utf16DocumentWritesUtf8", Encoding::kUtf16Le, U"\u00E9", "\xC3\xA9", U""},
    {"ReplacementDocumentWritesUtf8", Encoding::kReplacement, U"\u65E5", "\xE6\x97\xA5", U""},
    {"XUserDefined", Encoding::kXUserDefined, U"\uF780a\u00E9", "\x80" "a", U"\u00E9"},
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, BytesAndUnmappable) {
  const EncodeCase& c = GetParam();
  Encoder encoder(c.document);
  std::string bytes;
  std::u32string unmappable;
  char out[Encoder::kMaxLength];
  for (char32_t code_point : c.text) {
    EncodeResult result = encoder.encode(code_point, out);
    // Appended before the unmappable flag is looked at, so bytes written along with a failure are
    // kept.
    bytes.append(out, result.length);
    if (result.unmappable) unmappable += result.code_point;
  }
  // ISO-2022-JP must end in ASCII, so after a last kanji the closing 1B 28 42 comes from here.
  bytes.append(out, encoder.finish(out));
  EXPECT_EQ(c.bytes, bytes);
  EXPECT_EQ(c.unmappable, unmappable);
}

INSTANTIATE_TEST_SUITE_P(Edges, EncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// Every byte sequence of an encoding's index: where it decodes to one code
// point, the encoder writes that code point, unless the encoding does not
// write it (the cases named), in bytes that decode to it again.
std::size_t RoundTripEveryPointer(Encoding encoding, int lead_low, int lead_high, int trail_low,
                                  int trail_high, std::string_view prefix, std::size_t* not_written) {
  std::size_t pointers = 0;
  for (int lead = lead_low; lead <= lead_high; ++lead) {
    for (int trail = trail_low; trail <= trail_high; ++trail) {
      // Decode() starts a new stream each time, so the prefix that selects the character set, such
      // as 1B 24 42 for ISO-2022-JP, goes before every pair.
      std::string bytes(prefix);
      bytes += static_cast<char>(lead);
      // A negative trail means a sequence without a trail byte.
      if (trail >= 0) bytes += static_cast<char>(trail);
      std::string text = Decode(encoding, bytes);
      if (text.find("\uFFFD") != std::string::npos) continue;
      char32_t code_point = OneCodePoint(text);
      // Drops pairs that are really two characters. In the Shift_JIS area B1 41 is a half-width
      // katakana and an "A", which OneCodePoint() turns into 0.
      if (code_point == 0) continue;
      // Counted before encoding, so the code points not written are a subset of the pointers.
      ++pointers;
      Encoder encoder(encoding);
      char out[Encoder::kMaxLength];
      EncodeResult result = encoder.encode(code_point, out);
      std::string written(out, result.length);
      written.append(out + result.length, encoder.finish(out + result.length));
      if (result.unmappable) {
        ++*not_written;
        continue;
      }
      // Compares text and not bytes, because a code point with several pointers is written at just
      // one of them. U+2170 in Shift_JIS comes back as FA 40 whichever pointer it was read from.
      EXPECT_EQ(text, Decode(encoding, written)) << encoding_name(encoding) << " U+" << std::hex
                                                 << static_cast<unsigned>(code_point);
    }
  }
  return pointers;
}

TEST(Encoder, RoundTripsEverySingleByte) {
  // Relies on the single-byte encodings from kIbm866 to kXMacCyrillic standing next to each other
  // in the enum.
  for (int i = static_cast<int>(Encoding::kIbm866); i <= static_cast<int>(Encoding::kXMacCyrillic); ++i) {
    Encoding encoding = static_cast<Encoding>(i);
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string byte(1, static_cast<char>(b));
      std::string text = Decode(encoding, byte);
      // A hole in the index, such as D9 in windows-1255, has no character to send back.
      if (text == "\uFFFD") continue;
      // No single-byte index holds a code point twice, so the byte comes back.
      Encoder encoder(encoding);
      char out[Encoder::kMaxLength];
      EncodeResult result = encoder.encode(OneCodePoint(text), out);
      EXPECT_EQ(byte, std::string(out, result.length)) << encoding_name(encoding);
    }
  }
}

TEST(Encoder, RoundTripsEveryMultiBytePointer) {
  struct Area {
    const char* name;
    Encoding encoding;
    // Both ends are inclusive, and the ranges may take in invalid pairs, which drop out as U+FFFD
    // during the sweep.
    int lead_low, lead_high, trail_low, trail_high;
    const char* prefix;
    // The area's pointers with one code point, and those of them whose code
    // point the encoder does not write.
    std::size_t pointers, not_written;
  };
  const Area areas[] = {
      {"gb18030", Encoding::kGb18030, 0x81, 0xFE, 0x40, 0xFE, "", 23940, 0},
      {"GBK", Encoding::kGbk, 0x81, 0xFE, 0x40, 0xFE, "", 23940, 0},
      // Hong Kong's extensions, below 0xA1 0x40, are read and not written;
      // the four pointers of two code points are not counted.
      {"Big5", Encoding::kBig5, 0x81, 0xFE, 0x40, 0xFE, "", 18590, 3847},
      {"EUC-JP JIS X 0208", Encoding::kEucJp, 0xA1, 0xFE, 0xA1, 0xFE, "", 7336, 0},
      // JIS X 0212 is read, and written only where JIS X 0208 has the character.
      {"EUC-JP JIS X 0212", Encoding::kEucJp, 0xA1, 0xFE, 0xA1, 0xFE, "\x8F", 6067, 5786},
      // The private use area's pointers are read and not written.
      {"Shift_JIS", Encoding::kShiftJis, 0x81, 0xFC, 0x40, 0xFC, "", 9604, 1880},
      {"EUC-KR", Encoding::kEucKr, 0x81, 0xFE, 0x41, 0xFE, "", 17048, 0},
      {"ISO-2022-JP", Encoding::kIso2022Jp, 0x21, 0x7E, 0x21, 0x7E, "\x1B$B", 7336, 0},
  };
  for (const Area& area : areas) {
    // The sweep only adds to this counter, so it starts afresh for each area.
    std::size_t not_written = 0;
    std::size_t pointers = RoundTripEveryPointer(area.encoding, area.lead_low, area.lead_high, area.trail_low,
                                                 area.trail_high, area.prefix, &not_written);
    // A change here means an index gained or lost entries. For GBK, 126 leads times 190 trails (40
    // to FE without 7F) make 23940.
    EXPECT_EQ(area.pointers, pointers) << area.name;
    // For Shift_JIS, the ten private use leads F0 to F9 times 188 trails make 1880. For JIS X
    // 0212, 6067 less 5786 leaves 281 characters that are written, through their JIS X 0208 bytes.
    EXPECT_EQ(area.not_written, not_written) << area.name;
  }
}

TEST(Encoder, Gb18030RoundTripsEveryScalarValue) {
  // One encoder serves the whole sweep without finish(), so each result also has to be independent
  // of the code points before it.
  Encoder encoder(Encoding::kGb18030);
  char out[Encoder::kMaxLength];
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    // Surrogates are not scalar values and have no UTF-8 form to compare with.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    EncodeResult result = encoder.encode(c, out);
    // The one scalar value expected to have no GB 18030 bytes; it must leave the loop before the
    // assertion that nothing is unmappable.
    if (c == 0xE5E5) {
      EXPECT_TRUE(result.unmappable);
      continue;
    }
    // The private use code points written in the two bytes that now decode
    // to the characters they stood for (Encoder.Edges).
    bool former = (c >= 0xE78D && c <= 0xE796) || c == 0xE81E || c == 0xE826 || c == 0xE82B ||
                  c == 0xE82C || c == 0xE832 || c == 0xE843 || c == 0xE854 || c == 0xE864;
    // These 18 code points cannot come back as themselves: U+E78D is written as A6 D9, which
    // decodes to another character.
    if (former) continue;
    // ASSERT ends the test at the first failure, where EXPECT could print a message for each of
    // more than a million code points.
    ASSERT_FALSE(result.unmappable) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(Utf8(c), Decode(Encoding::kGb18030, std::string_view(out, result.length)))
        << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace parn::encoding
