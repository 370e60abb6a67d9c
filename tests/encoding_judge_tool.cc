// Our side of the text-encoding judge (encoding_judge.js):
//   encoding_judge_tool CASES RESULTS
//   encoding_judge_tool --encode LABEL < CODE_POINTS > LINES
// CASES holds records of a label (one byte of length, then the label) and
// a page (four bytes of length, little-endian, then the bytes). Each page
// is decoded whole and in chunks of every size 1 to 7, the output room
// small enough that decode() stops short too; all eight must agree, and the
// whole page's UTF-8 goes to RESULTS as a record of its own (length, bytes).
// With --encode, each line of hexadecimal code points is encoded alone, as
// a query of one character, into a line of its bytes in hexadecimal, or
// "&#N;" where the encoding lacks it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "link_extractor/html/encoding/encoding.h"

namespace {

using parn::encoding::Decoder;

std::string decode(parn::encoding::Encoding encoding, const std::string& page, std::size_t chunk,
                   std::size_t room) {
  Decoder decoder(encoding);
  std::string text;
  std::vector<char> out(room < Decoder::kFinishRoom ? Decoder::kFinishRoom : room);
  for (std::size_t at = 0; at < page.size();) {
    std::size_t size = page.size() - at < chunk ? page.size() - at : chunk;
    std::string_view piece(page.data() + at, size);
    while (!piece.empty()) {
      parn::encoding::DecodeResult result = decoder.decode(piece, out.data(), room);
      text.append(out.data(), result.written);
      piece.remove_prefix(result.read);
    }
    at += size;
  }
  text.append(out.data(), decoder.finish(out.data()));
  return text;
}

bool read_exact(std::FILE* file, void* to, std::size_t size) {
  return std::fread(to, 1, size, file) == size;
}

}  // namespace

int encode(const char* label) {
  parn::encoding::Encoding encoding;
  if (!parn::encoding::find_encoding(label, &encoding)) return 2;
  unsigned long code_point;
  while (std::scanf("%lx", &code_point) == 1) {
    parn::encoding::Encoder encoder(encoding);
    char out[2 * parn::encoding::Encoder::kMaxLength];
    parn::encoding::EncodeResult result = encoder.encode(static_cast<char32_t>(code_point), out);
    std::size_t length = result.length;
    length += encoder.finish(out + length);
    if (result.unmappable) {
      std::printf("&#%lu;\n", static_cast<unsigned long>(result.code_point));
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) std::printf("%02x", static_cast<unsigned char>(out[i]));
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--encode") return encode(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: encoding_judge_tool CASES RESULTS\n");
    return 2;
  }
  std::FILE* cases = std::fopen(argv[1], "rb");
  std::FILE* results = std::fopen(argv[2], "wb");
  if (cases == nullptr || results == nullptr) {
    std::perror("encoding_judge_tool");
    return 2;
  }
  int failures = 0;
  for (long number = 0;; ++number) {
    unsigned char label_length;
    if (!read_exact(cases, &label_length, 1)) break;
    std::string label(label_length, '\0');
    unsigned char size_bytes[4];
    if (!read_exact(cases, label.data(), label_length) || !read_exact(cases, size_bytes, 4)) return 2;
    std::uint32_t size = size_bytes[0] | size_bytes[1] << 8 | size_bytes[2] << 16 |
                         static_cast<std::uint32_t>(size_bytes[3]) << 24;
    std::string page(size, '\0');
    if (!read_exact(cases, page.data(), size)) return 2;
    parn::encoding::Encoding encoding;
    if (!parn::encoding::find_encoding(label, &encoding)) {
      std::fprintf(stderr, "case %ld: no encoding is labelled %s\n", number, label.c_str());
      return 2;
    }
    std::string whole = decode(encoding, page, page.size() + 1, 1 << 16);
    for (std::size_t chunk = 1; chunk <= 7; ++chunk) {
      if (decode(encoding, page, chunk, Decoder::kStepRoom + chunk - 1) != whole && failures++ < 20)
        std::fprintf(stderr, "case %ld (%s): chunks of %zu decode otherwise than the whole\n",
                     number, label.c_str(), chunk);
    }
    std::uint32_t length = static_cast<std::uint32_t>(whole.size());
    unsigned char length_bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 24)};
    std::fwrite(length_bytes, 1, 4, results);
    std::fwrite(whole.data(), 1, whole.size(), results);
  }
  if (std::fclose(results) != 0) return 2;
  return failures == 0 ? 0 : 1;
}
