// The decoders and encoders of the web's encodings over fuzzed bytes: the
// first byte picks the encoding, the next two the chunk size and the output
// room. Then:
//   - the page decoded in those chunks into that room is, byte for byte,
//     the page decoded whole, and it is UTF-8 with no surrogate;
//   - no byte yields more than the decoder's step room;
//   - each code point decoded, encoded alone in the same encoding (as a
//     query), is either unmappable or bytes that decode to it again, but for
//     the few the encoders write otherwise on purpose (gb18030's former
//     private-use code points, ISO-2022-JP's half-width katakana).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link_extractor/html/encoding/encoding.h"

namespace {

using parn::encoding::Decoder;
using parn::encoding::Encoder;
using parn::encoding::Encoding;

std::string decode(Encoding encoding, std::string_view page, std::size_t chunk, std::size_t room) {
  Decoder decoder(encoding);
  std::string text;
  std::vector<char> out(room < Decoder::kFinishRoom ? Decoder::kFinishRoom : room);
  while (!page.empty()) {
    std::string_view piece = page.substr(0, chunk);
    page.remove_prefix(piece.size());
    while (!piece.empty()) {
      parn::encoding::DecodeResult result = decoder.decode(piece, out.data(), room);
      if (result.read == 0 && result.written == 0) std::abort();  // no progress with room to spare
      text.append(out.data(), result.written);
      piece.remove_prefix(result.read);
    }
  }
  text.append(out.data(), decoder.finish(out.data()));
  return text;
}

// Reads the code point at `at` of well-formed UTF-8; aborts on any other.
char32_t next_code_point(const std::string& text, std::size_t& at) {
  unsigned char first = static_cast<unsigned char>(text[at]);
  std::size_t length = first < 0x80 ? 1 : first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                       : first >= 0xF0 && first < 0xF5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) std::abort();
  char32_t c = length == 1 ? first : first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) std::abort();
    c = c << 6 | (b & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
  at += length;
  return c;
}

bool written_otherwise(Encoding encoding, char32_t c) {
  if (encoding == Encoding::kGb18030 || encoding == Encoding::kGbk)
    return (c >= 0xE78D && c <= 0xE796) || c == 0xE81E || c == 0xE826 || c == 0xE82B || c == 0xE82C ||
           c == 0xE832 || c == 0xE843 || c == 0xE854 || c == 0xE864;
  if (encoding == Encoding::kIso2022Jp) return c >= 0xFF61 && c <= 0xFF9F;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Encoding encoding = static_cast<Encoding>(data[0] % parn::encoding::kEncodingCount);
  std::size_t chunk = 1 + data[1] % 16;
  std::size_t room = Decoder::kStepRoom + data[2] % 16;
  std::string_view page(reinterpret_cast<const char*>(data + 3), size - 3);

  std::string whole = decode(encoding, page, page.size() + 1, 1 << 16);
  if (decode(encoding, page, chunk, room) != whole) std::abort();
  if (whole.size() > Decoder::kStepRoom * page.size() + Decoder::kFinishRoom) std::abort();

  Encoder probe(encoding);
  for (std::size_t at = 0; at < whole.size();) {
    char32_t c = next_code_point(whole, at);
    if (written_otherwise(encoding, c)) continue;
    Encoder encoder(encoding);
    char out[2 * Encoder::kMaxLength];
    parn::encoding::EncodeResult result = encoder.encode(c, out);
    if (result.length > Encoder::kMaxLength) std::abort();
    if (result.unmappable) continue;
    std::size_t length = result.length + encoder.finish(out + result.length);
    std::string again = decode(probe.encoding(), std::string_view(out, length), length + 1, 1 << 8);
    std::size_t back = 0;
    if (again.empty() || next_code_point(again, back) != c || back != again.size()) std::abort();
  }
  return 0;
}
