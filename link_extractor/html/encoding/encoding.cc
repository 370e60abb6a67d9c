/*
 * Turns a page's bytes into UTF-8, turns single code points back into bytes of an encoding, and
 * finds an encoding by its label, by the tables and state machines of the Encoding Standard.
 * Decoder::decode() puts the bytes held over from the last call and the new input in a Cursor,
 * runs the encoding's steps until input or room ends, and saves what is still pending, so a
 * character may be split between calls. Decoder::finish() comes after the last decode(), to report
 * a character cut off. The decoders index tables by a pointer computed from the bytes; the
 * multi-byte encoders search lists of pointers sorted by code point.
 */
#include "link_extractor/html/encoding/encoding.h"

#include <cstring>

namespace parn::encoding {
namespace {

// find_encoding() searches these by halves with a lowered key, so the rows must be sorted by label
// in byte order, and a label must be in lower case to be found.
struct Label {
  const char* label;
  Encoding encoding;
};

#include "link_extractor/html/encoding/encoding_tables.inc"

// Indexed by the encoding's number, so the names must stand in the order of the enum.
constexpr const char* kNames[kEncodingCount] = {
    "UTF-8",        "IBM866",       "ISO-8859-2",   "ISO-8859-3",     "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",     "ISO-8859-8-I",
    "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",    "ISO-8859-16",
    "KOI8-R",       "KOI8-U",       "macintosh",    "windows-874",    "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254",   "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030",      "Big5",         "EUC-JP",       "ISO-2022-JP",    "Shift_JIS",
    "EUC-KR",       "replacement",  "UTF-16BE",     "UTF-16LE",       "x-user-defined",
};

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Takes single-byte encodings alone: the row is the encoding's distance from kFirstSingleByte, and
// the entry for byte b is at b - 0x80.
const std::uint16_t* single_byte_index(Encoding encoding) {
  return kSingleByteIndex[static_cast<int>(encoding) - static_cast<int>(kFirstSingleByte)];
}


// The UTF-8 of each single-byte encoding's upper half, built from its
// index when this is compiled: the bytes, then their number, four bytes to
// store at once.
struct Utf8Bytes {
  unsigned char bytes[3];
  // Comes last, so that the four bytes stored begin with the character's own.
  unsigned char length;
};
struct SingleByteUtf8 {
  Utf8Bytes rows[sizeof kSingleByteIndex / sizeof kSingleByteIndex[0]][128];
};
// Three bytes are enough for an index entry, which has 16 bits. U+00E9 gives 0xC0 | 3 = C3 and
// 0x80 | 0x29 = A9.
constexpr SingleByteUtf8 make_single_byte_utf8() {
  SingleByteUtf8 table{};
  for (std::size_t row = 0; row < sizeof kSingleByteIndex / sizeof kSingleByteIndex[0]; ++row) {
    for (std::size_t b = 0; b < 128; ++b) {
      std::uint32_t c = kSingleByteIndex[row][b];
      // Zero marks a byte without a character. Making it U+FFFD here spares run_single_byte() a
      // test for errors.
      if (c == 0) c = 0xFFFD;
      Utf8Bytes& u = table.rows[row][b];
      if (c < 0x800) {
        u = {{static_cast<unsigned char>(0xC0 | c >> 6), static_cast<unsigned char>(0x80 | (c & 0x3F)), 0}, 2};
      } else {
        u = {{static_cast<unsigned char>(0xE0 | c >> 12), static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<unsigned char>(0x80 | (c & 0x3F))},
             3};
      }
    }
  }
  return table;
}
constexpr SingleByteUtf8 kSingleByteUtf8 = make_single_byte_utf8();


// Writes one to four bytes and returns the place after them; the caller sees to the room. U+20AC
// gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC.
inline char* put_utf8(char* out, std::uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    out += 2;
  } else if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    out += 3;
  } else {
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    out += 4;
  }
  return out;
}

// The code point of `pointer` in an index, 0 where it has none.
template <std::size_t N>
inline std::uint32_t index_code_point(const std::uint16_t (&index)[N], unsigned pointer) {
  // A pointer past the end counts as unmapped, so the decoders can pass what they computed from
  // two bytes without a bound of their own.
  return pointer < N ? index[pointer] : 0;
}

inline std::uint32_t big5_code_point(unsigned pointer) {
  std::uint32_t c = index_code_point(kBig5Index, pointer);
  // An index entry has 16 bits, so one bit for each pointer says whether the code point lies in
  // plane 2: pointer 1000 is bit 8 of word 31. Testing c first keeps a pointer past the index from
  // reaching the bits.
  if (c != 0 && (kBig5Plane2[pointer / 32] >> (pointer % 32) & 1)) c += 0x20000;
  return c;
}

// Index gb18030 ranges: the code point of a four-byte pointer, 0 where none.
std::uint32_t gb18030_ranges_code_point(std::uint32_t pointer) {
  // Two stretches are mapped: up to 39419 for the code points below U+10000, and 189000 to 1237575
  // for the 1048576 above.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  // This pair lies outside the ranges; gb18030_ranges_pointer() makes the same exception the other
  // way round.
  if (pointer == 7457) return 0xE7C7;
  std::size_t low = 0, high = sizeof kGb18030RangePointers / sizeof kGb18030RangePointers[0];
  while (high - low > 1) {  // the last range that begins at or before pointer
    std::size_t middle = (low + high) / 2;
    if (kGb18030RangePointers[middle] <= pointer) low = middle; else high = middle;
  }
  // Inside a range pointers and code points rise in step, so the distance from the range's start
  // carries over: 189000 is U+10000, so 189010 is U+1000A.
  return kGb18030RangeCodePoints[low] + pointer - kGb18030RangePointers[low];
}

// The inverse of gb18030_ranges_code_point(), searching the other column, so both columns must be
// sorted alike. It has no result for "none": encode_gb18030() settles ASCII, U+E5E5 and the
// two-byte characters before it calls this.
std::uint32_t gb18030_ranges_pointer(std::uint32_t code_point) {
  if (code_point == 0xE7C7) return 7457;
  std::size_t low = 0, high = sizeof kGb18030RangeCodePoints / sizeof kGb18030RangeCodePoints[0];
  while (high - low > 1) {
    std::size_t middle = (low + high) / 2;
    if (kGb18030RangeCodePoints[middle] <= code_point) low = middle; else high = middle;
  }
  return kGb18030RangePointers[low] + code_point - kGb18030RangeCodePoints[low];
}

// The first of the pointers (sorted by code point, then by pointer) whose
// code point is at least `code_point`.
template <std::size_t N, class CodePointOf>
std::size_t lower_bound(const std::uint16_t (&by_code_point)[N], std::uint32_t code_point,
                        CodePointOf code_point_of) {
  // Pointers before `low` have smaller code points, those from `high` on do not. When all are
  // smaller the result is N, which callers must test before they read the entry.
  std::size_t low = 0, high = N;
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    if (code_point_of(by_code_point[middle]) < code_point) low = middle + 1; else high = middle;
  }
  return low;
}

// The index pointer for `code_point`: its first pointer, or -1 where none.
template <std::size_t N, std::size_t M>
long index_pointer(const std::uint16_t (&by_code_point)[N], const std::uint16_t (&index)[M],
                   std::uint32_t code_point) {
  // The entries have 16 bits, so a code point above U+FFFF cannot be among them.
  if (code_point > 0xFFFF) return -1;
  std::size_t at = lower_bound(by_code_point, code_point,
                               [&](unsigned pointer) { return std::uint32_t{index[pointer]}; });
  // The search stops at the first code point that is not smaller, which may be another one, so
  // equality is tested here.
  if (at == N || index[by_code_point[at]] != code_point) return -1;
  return by_code_point[at];
}

// Some characters stand in the JIS X 0208 index more than once, and pointers 8272 to 8835 are not
// to be written in Shift_JIS. The loop therefore walks over the equal code points to the first
// pointer outside that range, where index_pointer() would take the first of all; -1 means there is
// none.
long shift_jis_pointer(std::uint32_t code_point) {
  if (code_point > 0xFFFF) return -1;
  std::size_t at = lower_bound(kJis0208ByCodePoint, code_point,
                               [](unsigned pointer) { return std::uint32_t{kJis0208Index[pointer]}; });
  for (; at < sizeof kJis0208ByCodePoint / 2 && kJis0208Index[kJis0208ByCodePoint[at]] == code_point; ++at) {
    unsigned pointer = kJis0208ByCodePoint[at];
    if (pointer < 8272 || pointer > 8835) return pointer;
  }
  return -1;
}

long big5_pointer(std::uint32_t code_point) {
  // A lead byte covers 157 pointers, so those below 32 * 157 = 5024 belong to leads 0x81 to 0xA0.
  constexpr unsigned kFirstPointer = (0xA1 - 0x81) * 157;  // Hong Kong's extensions are not written
  // These six have more than one pointer and are written with the last; for other code points the
  // loop stops at the first it may use.
  bool last = code_point == 0x2550 || code_point == 0x255E || code_point == 0x2561 ||
              code_point == 0x256A || code_point == 0x5341 || code_point == 0x5345;
  long found = -1;
  for (std::size_t at = lower_bound(kBig5ByCodePoint, code_point, big5_code_point);
       at < sizeof kBig5ByCodePoint / 2 && big5_code_point(kBig5ByCodePoint[at]) == code_point; ++at) {
    unsigned pointer = kBig5ByCodePoint[at];
    // Skipping leaves `found` at -1, so a character that stands among the extensions alone is
    // unmappable.
    if (pointer < kFirstPointer) continue;
    found = pointer;
    if (!last) break;
  }
  return found;
}

// Code points gb18030 writes as two bytes that its index no longer maps to
// them: its two-byte sequences that now decode to other code points.
struct Gb18030Extra {
  std::uint16_t code_point;
  unsigned char lead, trail;
};
// encode_gb18030() looks here before the index. Without this list gb18030 would write these code
// points in four bytes, and GBK would call them unmappable.
constexpr Gb18030Extra kGb18030Extras[] = {
    {0xE78D, 0xA6, 0xD9}, {0xE78E, 0xA6, 0xDA}, {0xE78F, 0xA6, 0xDB}, {0xE790, 0xA6, 0xDC},
    {0xE791, 0xA6, 0xDD}, {0xE792, 0xA6, 0xDE}, {0xE793, 0xA6, 0xDF}, {0xE794, 0xA6, 0xEC},
    {0xE795, 0xA6, 0xED}, {0xE796, 0xA6, 0xF3}, {0xE81E, 0xFE, 0x59}, {0xE826, 0xFE, 0x61},
    {0xE82B, 0xFE, 0x66}, {0xE82C, 0xFE, 0x67}, {0xE832, 0xFE, 0x6D}, {0xE843, 0xFE, 0x7E},
    {0xE854, 0xFE, 0x90}, {0xE864, 0xFE, 0xA0},
};

// One comparison tests both bounds, because a b below `low` wraps round to a huge unsigned number:
// 0x3F in 0x40 to 0x7E gives 0xFFFFFFFF, which is not <= 0x3E. `low` must not be above `high`.
inline bool in_range(unsigned b, unsigned low, unsigned high) { return b - low <= high - low; }

// The byte source and UTF-8 sink of one call: the bytes handed back to the
// stream first, then the input.
struct Cursor {
  const unsigned char* in;
  const unsigned char* end;
  char* out;
  char* out_end;
  // A stack, read from its top: bytes must be prepended in reverse to come out in order. The most
  // that a step hands back at once is three, in gb18030().
  unsigned char pending[3];
  unsigned pending_length;

  std::size_t room() const { return static_cast<std::size_t>(out_end - out); }
  bool next(unsigned& b) {
    if (pending_length != 0) {
      b = pending[--pending_length];
      return true;
    }
    if (in == end) return false;
    b = *in++;
    return true;
  }
  // Hands bytes back to the stream, the last one first.
  void prepend(unsigned b) { pending[pending_length++] = static_cast<unsigned char>(b); }
  // Neither this nor error() tests the room; the loops that run the steps do so before they take a
  // byte.
  void put(std::uint32_t c) { out = put_utf8(out, c); }
  void error() { out = put_utf8(out, kReplacementCharacter); }
};

// Copies the ASCII bytes at the start of the input, as many as fit.
inline void copy_ascii(Cursor& c) {
  // Reads the input directly, past pending bytes and decoder state, so it may run only between
  // characters with nothing pending. run_utf8() tests for that; the single-byte decoders hold
  // nothing back.
  std::size_t n = static_cast<std::size_t>(c.end - c.in);
  if (n > c.room()) n = c.room();
  const unsigned char* stop = c.in + n;
  while (stop - c.in >= 8) {
    std::uint64_t word;
    std::memcpy(&word, c.in, 8);
    // A top bit set anywhere in the eight bytes means that one is not ASCII; the byte loop below
    // then copies those before it.
    if (word & 0x8080808080808080u) break;
    std::memcpy(c.out, &word, 8);
    c.in += 8;
    c.out += 8;
  }
  while (c.in < stop && *c.in < 0x80) *c.out++ = static_cast<char>(*c.in++);
}

// ISO-2022-JP's decoder states.
enum : unsigned char { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };
// ISO-2022-JP's encoder states.
enum : unsigned char { kEncodeAscii, kEncodeRoman, kEncodeJis0208 };

}  // namespace

// Each encoding's decoder as the standard writes it: step() takes one byte,
// end() the end of the stream and says whether it wrote an error (after
// which the bytes it handed back are read and end() comes again).
struct DecoderSteps {
  // needed_ is how many continuation bytes the character takes, 0 between characters, and seen_
  // how many have come. E2 82 AC sets needed_ to 2 and code_point_ to 2, which grows to 2 << 6 | 2
  // = 0x82 and then to 0x82 << 6 | 0x2C = 0x20AC.
  static void utf8(Decoder& d, Cursor& c, unsigned b) {
    if (d.needed_ == 0) {
      if (b < 0x80) {
        *c.out++ = static_cast<char>(b);
      } else if (in_range(b, 0xC2, 0xDF)) {
        d.needed_ = 1;
        d.code_point_ = b & 0x1F;
      } else if (in_range(b, 0xE0, 0xEF)) {
        // A second byte below A0 after E0 would be an overlong form, and one above 9F after ED a
        // surrogate; the narrowed bounds refuse both.
        if (b == 0xE0) d.lower_ = 0xA0;
        if (b == 0xED) d.upper_ = 0x9F;
        d.needed_ = 2;
        d.code_point_ = b & 0xF;
      } else if (in_range(b, 0xF0, 0xF4)) {
        // Likewise F0 with a second byte below 90 is overlong, and F4 with one above 8F is past
        // U+10FFFF.
        if (b == 0xF0) d.lower_ = 0x90;
        if (b == 0xF4) d.upper_ = 0x8F;
        d.needed_ = 3;
        d.code_point_ = b & 0x7;
      } else {
        c.error();
      }
      return;
    }
    if (b < d.lower_ || b > d.upper_) {
      d.code_point_ = d.needed_ = d.seen_ = 0;
      d.lower_ = 0x80;
      d.upper_ = 0xBF;
      // The byte that breaks a sequence is not part of it and is read again as the start of a
      // character: E2 41 gives U+FFFD and "A".
      c.prepend(b);
      c.error();
      return;
    }
    // The narrowed bounds hold for the second byte alone.
    d.lower_ = 0x80;
    d.upper_ = 0xBF;
    d.code_point_ = d.code_point_ << 6 | (b & 0x3F);
    if (++d.seen_ != d.needed_) return;
    c.put(d.code_point_);
    d.code_point_ = d.needed_ = d.seen_ = 0;
  }
  // A sequence cut off by the end gives one U+FFFD, however many of its bytes were read. With
  // needed_ back at 0, the next call returns false.
  static bool utf8_end(Decoder& d, Cursor& c) {
    if (d.needed_ == 0) return false;
    d.code_point_ = d.needed_ = d.seen_ = 0;
    d.lower_ = 0x80;
    d.upper_ = 0xBF;
    c.error();
    return true;
  }

  static void run_utf8(Decoder& d, Cursor& c) {
    for (;;) {
      if (d.needed_ == 0 && c.pending_length == 0) copy_ascii(c);
      unsigned b;
      // The room is tested first: a byte once taken from the cursor could not be put back in the
      // input if its character did not fit.
      if (c.room() < Decoder::kStepRoom || !c.next(b)) return;
      utf8(d, c, b);
    }
  }

  // Each byte above ASCII is looked up as its UTF-8 ready to store: the
  // batch leaves a byte of room past the last character for the
  // four-byte store.
  static void run_single_byte(Cursor& c, const Utf8Bytes* utf8) {
    for (;;) {
      copy_ascii(c);
      std::size_t n = static_cast<std::size_t>(c.end - c.in);
      // With a room of 10, (10 - 1) / 3 = 3 characters: the third starts at byte 6 at the latest,
      // so its store ends at 10. A room of 0 is tested apart, as 0 - 1 would wrap.
      std::size_t fit = c.room() == 0 ? 0 : (c.room() - 1) / 3;
      if (n > fit) n = fit;
      // Reached when the input is used up or fewer than four bytes of room are left; the caller
      // learns from the result how far the input was read.
      if (n == 0) return;
      for (const unsigned char* stop = c.in + n; c.in < stop; ++c.in) {
        unsigned b = *c.in;
        if (b < 0x80) {
          *c.out++ = static_cast<char>(b);
        } else {
          const Utf8Bytes& u = utf8[b - 0x80];
          // Four bytes go out whatever the length, and `out` moves past the character's own alone,
          // so the next store covers the surplus.
          std::memcpy(c.out, &u, 4);
          c.out += u.length;
        }
      }
    }
  }

  // The upper half maps in step to private use: 0x80 is U+F780 and 0xFF is U+F7FF.
  static void x_user_defined(Decoder&, Cursor& c, unsigned b) {
    c.put(b < 0x80 ? b : 0xF780 + b - 0x80);
  }
  static bool no_end(Decoder&, Cursor&) { return false; }

  // A four-byte sequence fills lead_, second_ and third_ in turn, and zero means not held, which
  // works because no byte stored there is zero. The latest is tested first, since third_ is set
  // only while the other two are.
  static void gb18030(Decoder& d, Cursor& c, unsigned b) {
    if (d.third_ != 0) {
      std::uint32_t code_point = 0;
      if (in_range(b, 0x30, 0x39)) {
        // The four bytes are digits worth 12600, 1260, 10 and 1. For 90 30 81 30 the lead gives 15
        // * 12600 = 189000 and the rest 0, so the result is U+10000.
        code_point = gb18030_ranges_code_point(
            (((d.lead_ - 0x81) * 10 + d.second_ - 0x30) * 126 + d.third_ - 0x81) * 10 + b - 0x30);
      }
      unsigned second = d.second_, third = d.third_;
      d.lead_ = d.second_ = d.third_ = 0;
      if (code_point == 0) {
        // Just the lead byte is given up for the error. The other three are read again, pushed
        // last first so that `second` comes out first.
        c.prepend(b);
        c.prepend(third);
        c.prepend(second);
        c.error();
        return;
      }
      c.put(code_point);
      return;
    }
    if (d.second_ != 0) {
      if (in_range(b, 0x81, 0xFE)) {
        d.third_ = static_cast<unsigned char>(b);
        return;
      }
      c.prepend(b);
      c.prepend(d.second_);
      d.lead_ = d.second_ = 0;
      c.error();
      return;
    }
    if (d.lead_ != 0) {
      if (in_range(b, 0x30, 0x39)) {
        d.second_ = static_cast<unsigned char>(b);
        return;
      }
      unsigned lead = d.lead_;
      d.lead_ = 0;
      std::uint32_t code_point = 0;
      if (in_range(b, 0x40, 0x7E) || in_range(b, 0x80, 0xFE))
        code_point = index_code_point(kGb18030Index, (lead - 0x81) * 190 + b - (b < 0x7F ? 0x40 : 0x41));
      if (code_point != 0) return c.put(code_point);
      // An ASCII byte after a bad lead is read again as itself, so a stray lead does not swallow a
      // "<"; a higher byte is dropped with the lead. big5(), euc_jp(), shift_jis() and euc_kr() do
      // the same.
      if (b < 0x80) c.prepend(b);
      return c.error();
    }
    if (b < 0x80) return c.put(b);
    if (b == 0x80) return c.put(0x20AC);
    if (b != 0xFF) {
      d.lead_ = static_cast<unsigned char>(b);
      return;
    }
    c.error();
  }
  // At the end the one to three bytes held become a single U+FFFD and are not read again, unlike
  // after a bad fourth byte.
  static bool gb18030_end(Decoder& d, Cursor& c) {
    if ((d.lead_ | d.second_ | d.third_) == 0) return false;
    d.lead_ = d.second_ = d.third_ = 0;
    c.error();
    return true;
  }

  static void big5(Decoder& d, Cursor& c, unsigned b) {
    if (d.lead_ != 0) {
      unsigned lead = d.lead_;
      d.lead_ = 0;
      std::uint32_t code_point = 0;
      if (in_range(b, 0x40, 0x7E) || in_range(b, 0xA1, 0xFE)) {
        // Trails 0x40 to 0x7E count as 0 to 62 and 0xA1 to 0xFE as 63 to 156, so a lead covers 157
        // pointers.
        unsigned pointer = (lead - 0x81) * 157 + b - (b < 0x7F ? 0x40 : 0x62);
        switch (pointer) {  // the four pointers that are two code points
          // 88 62 is (0x88 - 0x81) * 157 + 0x22 = 1133: a letter and a combining mark, together
          // four bytes of UTF-8, no more than the longest single character.
          case 1133: c.put(0x00CA); return c.put(0x0304);
          case 1135: c.put(0x00CA); return c.put(0x030C);
          case 1164: c.put(0x00EA); return c.put(0x0304);
          case 1166: c.put(0x00EA); return c.put(0x030C);
        }
        code_point = big5_code_point(pointer);
      }
      if (code_point != 0) return c.put(code_point);
      if (b < 0x80) c.prepend(b);
      return c.error();
    }
    if (b < 0x80) return c.put(b);
    if (in_range(b, 0x81, 0xFE)) {
      d.lead_ = static_cast<unsigned char>(b);
      return;
    }
    c.error();
  }
  // Big5, EUC-KR and Shift_JIS end alike: a lead byte alone is an error.
  static bool lead_end(Decoder& d, Cursor& c) {
    // EUC-JP ends here too. The flag_ that a cut three-byte sequence leaves set is cleared by the
    // reset() in Decoder::finish().
    if (d.lead_ == 0) return false;
    d.lead_ = 0;
    c.error();
    return true;
  }

  // Lead 8E begins a half-width katakana: 8E B1 is 0xFF61 + 0x10 = U+FF71. Lead 8F begins three
  // bytes from JIS X 0212: the second byte takes its place in lead_, and flag_ makes the third
  // look in that index.
  static void euc_jp(Decoder& d, Cursor& c, unsigned b) {
    if (d.lead_ == 0x8E && in_range(b, 0xA1, 0xDF)) {
      d.lead_ = 0;
      return c.put(0xFF61 - 0xA1 + b);
    }
    if (d.lead_ == 0x8F && in_range(b, 0xA1, 0xFE)) {
      d.flag_ = true;
      d.lead_ = static_cast<unsigned char>(b);
      return;
    }
    if (d.lead_ != 0) {
      unsigned lead = d.lead_;
      d.lead_ = 0;
      std::uint32_t code_point = 0;
      // The lead is tested as well, because 8E or 8F followed by a byte that does not suit it also
      // gets here.
      if (in_range(lead, 0xA1, 0xFE) && in_range(b, 0xA1, 0xFE)) {
        unsigned pointer = (lead - 0xA1) * 94 + b - 0xA1;
        code_point = d.flag_ ? index_code_point(kJis0212Index, pointer)
                             : index_code_point(kJis0208Index, pointer);
      }
      // Cleared whether or not a character was found; left set, it would send the next two-byte
      // character to the wrong index.
      d.flag_ = false;
      if (code_point != 0) return c.put(code_point);
      if (b < 0x80) c.prepend(b);
      return c.error();
    }
    if (b < 0x80) return c.put(b);
    if (b == 0x8E || b == 0x8F || in_range(b, 0xA1, 0xFE)) {
      d.lead_ = static_cast<unsigned char>(b);
      return;
    }
    c.error();
  }

  // state_ says how the next byte is read; output_state_ is the state set by the last whole
  // escape, to which a broken escape falls back. flag_ is true from an escape until something else
  // is read, which is how two escapes in a row are noticed.
  static void iso_2022_jp(Decoder& d, Cursor& c, unsigned b) {
    switch (d.state_) {
      case kAscii:
      case kRoman:
        if (b == 0x1B) {
          d.state_ = kEscapeStart;
          return;
        }
        d.flag_ = false;
        if (b >= 0x80 || b == 0x0E || b == 0x0F) return c.error();
        // Roman is ASCII but for two bytes: 5C is the yen sign and 7E the overline.
        if (d.state_ == kRoman && b == 0x5C) return c.put(0x00A5);
        if (d.state_ == kRoman && b == 0x7E) return c.put(0x203E);
        return c.put(b);
      case kKatakana:
        if (b == 0x1B) {
          d.state_ = kEscapeStart;
          return;
        }
        d.flag_ = false;
        if (in_range(b, 0x21, 0x5F)) return c.put(0xFF61 - 0x21 + b);
        return c.error();
      case kLeadByte:
        if (b == 0x1B) {
          d.state_ = kEscapeStart;
          return;
        }
        d.flag_ = false;
        if (in_range(b, 0x21, 0x7E)) {
          d.lead_ = static_cast<unsigned char>(b);
          d.state_ = kTrailByte;
          return;
        }
        return c.error();
      case kTrailByte: {
        if (b == 0x1B) {
          // An escape in the middle of a character costs one error for the lost lead, but the
          // escape itself still counts.
          d.state_ = kEscapeStart;
          return c.error();
        }
        // Set before the trail byte is judged, so that the next byte is a lead byte again whether
        // this one was good or not.
        d.state_ = kLeadByte;
        if (!in_range(b, 0x21, 0x7E)) return c.error();
        // 24 22 is 3 * 94 + 1 = pointer 283, U+3042.
        std::uint32_t code_point = index_code_point(kJis0208Index, (d.lead_ - 0x21) * 94 + b - 0x21);
        if (code_point == 0) return c.error();
        return c.put(code_point);
      }
      case kEscapeStart:
        if (b == 0x24 || b == 0x28) {
          d.lead_ = static_cast<unsigned char>(b);
          d.state_ = kEscape;
          return;
        }
        // The escape byte alone becomes U+FFFD; b is read again in the state that held before it.
        c.prepend(b);
        d.flag_ = false;
        d.state_ = d.output_state_;
        return c.error();
      case kEscape: {
        unsigned lead = d.lead_;
        d.lead_ = 0;
        // -1 stands for an unknown escape, since 0 is kAscii.
        int state = -1;
        if (lead == 0x28 && b == 0x42) state = kAscii;
        if (lead == 0x28 && b == 0x4A) state = kRoman;
        if (lead == 0x28 && b == 0x49) state = kKatakana;
        if (lead == 0x24 && (b == 0x40 || b == 0x42)) state = kLeadByte;
        if (state >= 0) {
          d.state_ = d.output_state_ = static_cast<unsigned char>(state);
          bool output = d.flag_;
          d.flag_ = true;
          // Two escapes in a row, nothing between them, are an error.
          if (output) c.error();
          return;
        }
        // `lead` is pushed last and so read first: in the ASCII state 1B 28 58 gives U+FFFD, "("
        // and "X".
        c.prepend(b);
        c.prepend(lead);
        d.flag_ = false;
        d.state_ = d.output_state_;
        return c.error();
      }
    }
  }
  // Leaves the unfinished state before it reports the error, so that the loop in Decoder::finish()
  // comes to an end. A half-read escape hands back its second byte, which that loop then decodes.
  static bool iso_2022_jp_end(Decoder& d, Cursor& c) {
    switch (d.state_) {
      case kTrailByte:
        d.state_ = kLeadByte;
        break;
      case kEscapeStart:
        d.flag_ = false;
        d.state_ = d.output_state_;
        break;
      case kEscape:
        c.prepend(d.lead_);
        d.lead_ = 0;
        d.flag_ = false;
        d.state_ = d.output_state_;
        break;
      default:
        return false;
    }
    c.error();
    return true;
  }

  static void shift_jis(Decoder& d, Cursor& c, unsigned b) {
    if (d.lead_ != 0) {
      unsigned lead = d.lead_;
      d.lead_ = 0;
      if (in_range(b, 0x40, 0x7E) || in_range(b, 0x80, 0xFC)) {
        // The two lead ranges join: 0x9F counts as 30 and 0xE0 as 31. Trails skip 0x7F and make
        // 188 for a lead. 82 A0 is 188 + 95 = pointer 283, U+3042.
        unsigned pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + b - (b < 0x7F ? 0x40 : 0x41);
        // Computed, not looked up: F0 40 is 47 * 188 = 8836, which gives U+E000, and pointer 10715
        // gives U+E757.
        if (in_range(pointer, 8836, 10715)) return c.put(0xE000 - 8836 + pointer);  // private use
        std::uint32_t code_point = index_code_point(kJis0208Index, pointer);
        if (code_point != 0) return c.put(code_point);
      }
      if (b < 0x80) c.prepend(b);
      return c.error();
    }
    if (b <= 0x80) return c.put(b);
    if (in_range(b, 0xA1, 0xDF)) return c.put(0xFF61 - 0xA1 + b);
    if (in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC)) {
      d.lead_ = static_cast<unsigned char>(b);
      return;
    }
    c.error();
  }

  static void euc_kr(Decoder& d, Cursor& c, unsigned b) {
    if (d.lead_ != 0) {
      unsigned lead = d.lead_;
      d.lead_ = 0;
      std::uint32_t code_point = 0;
      // The trail range is counted without a gap, 0x41 to 0xFE, 190 for a lead.
      if (in_range(b, 0x41, 0xFE)) code_point = index_code_point(kEucKrIndex, (lead - 0x81) * 190 + b - 0x41);
      if (code_point != 0) return c.put(code_point);
      if (b < 0x80) c.prepend(b);
      return c.error();
    }
    if (b < 0x80) return c.put(b);
    if (in_range(b, 0x81, 0xFE)) {
      d.lead_ = static_cast<unsigned char>(b);
      return;
    }
    c.error();
  }

  // UTF-16: needed_ says a lead byte is held in lead_.
  template <bool kBigEndian>
  static void utf16(Decoder& d, Cursor& c, unsigned b) {
    // lead_ cannot itself say that a byte is held, because zero is an ordinary first byte in
    // UTF-16.
    if (d.needed_ == 0) {
      d.lead_ = static_cast<unsigned char>(b);
      d.needed_ = 1;
      return;
    }
    unsigned lead = d.lead_;
    unsigned unit = kBigEndian ? lead << 8 | b : b << 8 | lead;
    d.needed_ = 0;
    if (d.lead_surrogate_ != 0) {
      unsigned surrogate = d.lead_surrogate_;
      d.lead_surrogate_ = 0;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      if (in_range(unit, 0xDC00, 0xDFFF)) return c.put(0x10000 + ((surrogate - 0xD800) << 10) + (unit - 0xDC00));
      // The lead surrogate alone is the error. The unit after it goes back in its byte order and
      // is read again, as it may be a character or the lead of another pair.
      c.prepend(b);
      c.prepend(lead);
      return c.error();
    }
    if (in_range(unit, 0xD800, 0xDBFF)) {
      d.lead_surrogate_ = static_cast<std::uint16_t>(unit);
      return;
    }
    if (in_range(unit, 0xDC00, 0xDFFF)) return c.error();
    c.put(unit);
  }
  // A lone byte, a lone lead surrogate or both together give one U+FFFD.
  static bool utf16_end(Decoder& d, Cursor& c) {
    if (d.needed_ == 0 && d.lead_surrogate_ == 0) return false;
    d.needed_ = 0;
    d.lead_surrogate_ = 0;
    c.error();
    return true;
  }

  // Step is a template argument, so the compiler can build it into the loop. Room for a whole step
  // is made sure of before its byte is taken.
  template <void (*Step)(Decoder&, Cursor&, unsigned)>
  static void run(Decoder& d, Cursor& c) {
    unsigned b;
    while (c.room() >= Decoder::kStepRoom && c.next(b)) Step(d, c, b);
  }

  // Runs the encoding's decoder over what the cursor holds.
  static void decode(Decoder& d, Cursor& c) {
    switch (d.encoding_) {
      case Encoding::kUtf8: return run_utf8(d, c);
      case Encoding::kGbk:
      case Encoding::kGb18030: return run<gb18030>(d, c);
      case Encoding::kBig5: return run<big5>(d, c);
      case Encoding::kEucJp: return run<euc_jp>(d, c);
      case Encoding::kIso2022Jp: return run<iso_2022_jp>(d, c);
      case Encoding::kShiftJis: return run<shift_jis>(d, c);
      case Encoding::kEucKr: return run<euc_kr>(d, c);
      case Encoding::kReplacement:
        // The whole stream decodes to one U+FFFD, however many calls it comes in: flag_ remembers
        // that it was written, and the input is skipped.
        if (c.in != c.end && !d.flag_) {
          d.flag_ = true;
          c.error();
        }
        c.in = c.end;
        return;
      case Encoding::kUtf16Be: return run<utf16<true>>(d, c);
      case Encoding::kUtf16Le: return run<utf16<false>>(d, c);
      case Encoding::kXUserDefined: return run<x_user_defined>(d, c);
      default:
        // What has no case above is taken as single-byte, so an encoding without a case must have
        // a row in the table.
        return run_single_byte(c, kSingleByteUtf8.rows[static_cast<int>(d.encoding_) -
                                                       static_cast<int>(kFirstSingleByte)]);
    }
  }

  static bool end(Decoder& d, Cursor& c) {
    switch (d.encoding_) {
      case Encoding::kUtf8: return utf8_end(d, c);
      case Encoding::kGbk:
      case Encoding::kGb18030: return gb18030_end(d, c);
      case Encoding::kBig5:
      case Encoding::kEucJp:
      case Encoding::kShiftJis:
      case Encoding::kEucKr: return lead_end(d, c);
      case Encoding::kIso2022Jp: return iso_2022_jp_end(d, c);
      case Encoding::kUtf16Be:
      case Encoding::kUtf16Le: return utf16_end(d, c);
      // The single-byte encodings, x-user-defined and replacement keep no unfinished character, so
      // their end is no error.
      default: return false;
    }
  }
};

// Makes the decoder ready for a new stream. The bounds must start at 80 and BF, since utf8() tests
// continuation bytes against them and narrows them only after certain leads.
void Decoder::reset(Encoding encoding) {
  encoding_ = encoding;
  code_point_ = 0;
  lead_ = second_ = third_ = 0;
  needed_ = seen_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
  flag_ = false;
  state_ = output_state_ = kAscii;
  lead_surrogate_ = 0;
  pending_length_ = 0;
}

// Returns the bytes read and the bytes written. Fewer are read than given when the room runs
// short, and the caller passes the rest again. Bytes that a step handed back count as read: they
// wait in pending_ and come before the next input.
DecodeResult Decoder::decode(std::string_view bytes, char* out, std::size_t room) {
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  Cursor c{begin, begin + bytes.size(), out, out + room, {pending_[0], pending_[1], pending_[2]},
           pending_length_};
  DecoderSteps::decode(*this, c);
  std::memcpy(pending_, c.pending, sizeof pending_);
  pending_length_ = static_cast<unsigned char>(c.pending_length);
  return {static_cast<std::size_t>(c.in - begin), static_cast<std::size_t>(c.out - out)};
}

// Ends the stream and resets the decoder for another in the same encoding. `out` must have
// kFinishRoom bytes.
std::size_t Decoder::finish(char* out) {
  Cursor c{nullptr, nullptr, out, out + kFinishRoom, {pending_[0], pending_[1], pending_[2]},
           pending_length_};
  // Repeated because end() may hand bytes back. ISO-2022-JP text cut after 1B 28 makes end() write
  // U+FFFD and hand back 28; decode() then writes "(" and end() finds nothing more.
  do DecoderSteps::decode(*this, c);
  while (DecoderSteps::end(*this, c));
  reset(encoding_);
  return static_cast<std::size_t>(c.out - out);
}

// Ignores case and the white space around the label, so " UTF-8\n" is looked up as "utf-8".
// `encoding` is left as it was when the result is false.
bool find_encoding(std::string_view label, Encoding* encoding) {
  auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  while (!label.empty() && space(label.front())) label.remove_prefix(1);
  while (!label.empty() && space(label.back())) label.remove_suffix(1);
  // Must come before the copy: `lower` has room for the longest label and no more.
  if (label.empty() || label.size() > kLongestLabel) return false;
  char lower[kLongestLabel];
  for (std::size_t i = 0; i < label.size(); ++i)
    lower[i] = label[i] >= 'A' && label[i] <= 'Z' ? static_cast<char>(label[i] + 32) : label[i];
  std::string_view key(lower, label.size());
  std::size_t low = 0, high = sizeof kLabels / sizeof kLabels[0];
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    int order = key.compare(kLabels[middle].label);
    if (order == 0) {
      *encoding = kLabels[middle].encoding;
      return true;
    }
    if (order < 0) high = middle; else low = middle + 1;
  }
  return false;
}

const char* encoding_name(Encoding encoding) { return kNames[static_cast<int>(encoding)]; }

// UTF-16 and replacement are for decoding alone in the standard; what is written for such a
// document is UTF-8.
Encoder::Encoder(Encoding document_encoding)
    : encoding_(document_encoding == Encoding::kUtf16Be || document_encoding == Encoding::kUtf16Le ||
                        document_encoding == Encoding::kReplacement
                    ? Encoding::kUtf8
                    : document_encoding) {}

namespace {

inline EncodeResult bytes(char* out, unsigned first) {
  out[0] = static_cast<char>(first);
  return {1, false, 0};
}
inline EncodeResult bytes(char* out, unsigned first, unsigned second) {
  out[0] = static_cast<char>(first);
  out[1] = static_cast<char>(second);
  return {2, false, 0};
}
// `length` counts the bytes already in `out`, which the caller must keep: ISO-2022-JP may have
// written an escape before it found no character.
inline EncodeResult unmappable(std::uint32_t code_point, std::size_t length = 0) {
  return {length, true, static_cast<char32_t>(code_point)};
}

EncodeResult encode_gb18030(std::uint32_t c, char* out, bool gbk) {
  if (c < 0x80) return bytes(out, c);
  // Refused before the ranges are asked, as gb18030_ranges_pointer() has an answer for whatever it
  // is given and would make four bytes of it.
  if (c == 0xE5E5) return unmappable(c);
  // GBK writes the euro sign in one byte, which gb18030() reads back; for gb18030 the search goes
  // on below.
  if (gbk && c == 0x20AC) return bytes(out, 0x80);
  for (const Gb18030Extra& extra : kGb18030Extras)
    if (extra.code_point == c) return bytes(out, extra.lead, extra.trail);
  long pointer = index_pointer(kGb18030ByCodePoint, kGb18030Index, c);
  if (pointer >= 0) {
    unsigned trail = static_cast<unsigned>(pointer % 190);
    // Undoes the decoder's gap at 0x7F: trail 62 is 0x7E and 63 is 0x80.
    return bytes(out, static_cast<unsigned>(pointer / 190 + 0x81), trail + (trail < 0x3F ? 0x40 : 0x41));
  }
  // GBK has no four-byte forms.
  if (gbk) return unmappable(c);
  std::uint32_t p = gb18030_ranges_pointer(c);
  // Splits the pointer into the digits that gb18030() joins: 189000 / 12600 = 15 gives 0x90, and
  // the remainder 0 gives 30 81 30.
  out[0] = static_cast<char>(p / (10 * 126 * 10) + 0x81);
  p %= 10 * 126 * 10;
  out[1] = static_cast<char>(p / (10 * 126) + 0x30);
  p %= 10 * 126;
  out[2] = static_cast<char>(p / 10 + 0x81);
  out[3] = static_cast<char>(p % 10 + 0x30);
  return {4, false, 0};
}

}  // namespace

// Writes the code point at `out`, or reports it as unmappable for the caller to deal with. The
// longest result is five bytes, an ISO-2022-JP escape and a two-byte character.
EncodeResult Encoder::encode(char32_t code_point, char* out) {
  std::uint32_t c = code_point;
  switch (encoding_) {
    case Encoding::kUtf8:
    case Encoding::kUtf16Be:
    case Encoding::kUtf16Le:
    case Encoding::kReplacement:
      return {static_cast<std::size_t>(put_utf8(out, c) - out), false, 0};
    case Encoding::kXUserDefined:
      if (c < 0x80) return bytes(out, c);
      if (in_range(c, 0xF780, 0xF7FF)) return bytes(out, c - 0xF780 + 0x80);
      return unmappable(c);
    case Encoding::kGbk:
    case Encoding::kGb18030:
      return encode_gb18030(c, out, encoding_ == Encoding::kGbk);
    case Encoding::kBig5: {
      if (c < 0x80) return bytes(out, c);
      long pointer = big5_pointer(c);
      if (pointer < 0) return unmappable(c);
      unsigned trail = static_cast<unsigned>(pointer % 157);
      // The inverse of big5(): trail 62 is 0x7E, and 63 goes on at 0xA1.
      return bytes(out, static_cast<unsigned>(pointer / 157 + 0x81), trail + (trail < 0x3F ? 0x40 : 0x62));
    }
    case Encoding::kEucJp: {
      if (c < 0x80) return bytes(out, c);
      if (c == 0x00A5) return bytes(out, 0x5C);
      if (c == 0x203E) return bytes(out, 0x7E);
      if (in_range(c, 0xFF61, 0xFF9F)) return bytes(out, 0x8E, c - 0xFF61 + 0xA1);
      // The minus sign is looked up as its full-width form. A failure still reports code_point,
      // the one that was asked for.
      if (c == 0x2212) c = 0xFF0D;
      long pointer = index_pointer(kJis0208ByCodePoint, kJis0208Index, c);
      if (pointer < 0) return unmappable(code_point);
      return bytes(out, static_cast<unsigned>(pointer / 94 + 0xA1), static_cast<unsigned>(pointer % 94 + 0xA1));
    }
    case Encoding::kIso2022Jp: {
      // An escape to the state the code point needs comes first, then the
      // code point is taken again in that state.
      std::size_t length = 0;
      // Two turns at most: the first either finishes or writes one escape and changes state_, and
      // the second finishes. state_ lasts between calls, so a run of characters in one state needs
      // a single escape.
      for (;;) {
        // These three control characters could be read back as parts of an escape, so U+FFFD is
        // reported in their place.
        if ((state_ == kEncodeAscii || state_ == kEncodeRoman) && (c == 0x0E || c == 0x0F || c == 0x1B))
          return unmappable(kReplacementCharacter, length);
        if (state_ == kEncodeAscii && c < 0x80) {
          out[length] = static_cast<char>(c);
          return {length + 1, false, 0};
        }
        // Roman shares the rest of ASCII, so switching back is needed just for "\" and "~".
        if (state_ == kEncodeRoman && ((c < 0x80 && c != 0x5C && c != 0x7E) || c == 0x00A5 || c == 0x203E)) {
          out[length] = static_cast<char>(c == 0x00A5 ? 0x5C : c == 0x203E ? 0x7E : c);
          return {length + 1, false, 0};
        }
        const char* escape = nullptr;
        long pointer = -1;
        if (c < 0x80) {
          escape = "\x1B(B";
          state_ = kEncodeAscii;
        } else if (c == 0x00A5 || c == 0x203E) {
          escape = "\x1B(J";
          state_ = kEncodeRoman;
        } else {
          std::uint32_t wide = c;
          if (wide == 0x2212) wide = 0xFF0D;
          // This encoder has no half-width katakana; the table gives a character to write for
          // each.
          if (in_range(wide, 0xFF61, 0xFF9F)) wide = kIso2022JpKatakana[wide - 0xFF61];
          pointer = index_pointer(kJis0208ByCodePoint, kJis0208Index, wide);
          if (pointer < 0) {
            // From the two-byte state it goes back to ASCII first, so that ASCII the caller writes
            // in the character's place is read as ASCII.
            if (state_ != kEncodeJis0208) return unmappable(code_point, length);
            escape = "\x1B(B";
            state_ = kEncodeAscii;
          } else if (state_ != kEncodeJis0208) {
            escape = "\x1B$B";
            state_ = kEncodeJis0208;
          } else {
            // Pointer 283 is 3 * 94 + 1, which gives 24 22.
            out[length] = static_cast<char>(pointer / 94 + 0x21);
            out[length + 1] = static_cast<char>(pointer % 94 + 0x21);
            return {length + 2, false, 0};
          }
        }
        std::memcpy(out + length, escape, 3);
        length += 3;
      }
    }
    case Encoding::kShiftJis: {
      if (c <= 0x80) return bytes(out, c);
      if (c == 0x00A5) return bytes(out, 0x5C);
      if (c == 0x203E) return bytes(out, 0x7E);
      if (in_range(c, 0xFF61, 0xFF9F)) return bytes(out, c - 0xFF61 + 0xA1);
      if (c == 0x2212) c = 0xFF0D;
      long pointer = shift_jis_pointer(c);
      if (pointer < 0) return unmappable(code_point);
      unsigned lead = static_cast<unsigned>(pointer / 188), trail = static_cast<unsigned>(pointer % 188);
      // The inverse of shift_jis(): lead 30 is 0x9F and 31 is 0xE0; trail 62 is 0x7E and 63 is
      // 0x80.
      return bytes(out, lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41));
    }
    case Encoding::kEucKr: {
      if (c < 0x80) return bytes(out, c);
      long pointer = index_pointer(kEucKrByCodePoint, kEucKrIndex, c);
      if (pointer < 0) return unmappable(c);
      return bytes(out, static_cast<unsigned>(pointer / 190 + 0x81), static_cast<unsigned>(pointer % 190 + 0x41));
    }
    default: {
      if (c < 0x80) return bytes(out, c);
      // A search entry by entry, so the lowest byte wins where two share a code point. A zero
      // entry cannot match, since c is at least 0x80 here.
      const std::uint16_t* index = single_byte_index(encoding_);
      for (unsigned pointer = 0; pointer < 128; ++pointer)
        if (index[pointer] == c) return bytes(out, pointer + 0x80);
      return unmappable(c);
    }
  }
}

// Call it after the last code point, with room for three bytes: ISO-2022-JP text must end in
// ASCII, or what follows would be read in the wrong state. A second call writes nothing.
std::size_t Encoder::finish(char* out) {
  if (encoding_ != Encoding::kIso2022Jp || state_ == kEncodeAscii) return 0;
  state_ = kEncodeAscii;
  std::memcpy(out, "\x1B(B", 3);
  return 3;
}

}  // namespace parn::encoding
