// Decoding throughput: reads FILE in 64 KiB chunks and decodes it from
// LABEL into a 64 KiB buffer, writing the UTF-8 to standard output.
//   encoding_bench LABEL FILE > out
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "link_extractor/html/encoding/encoding.h"

namespace {

bool write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(1, data, size);
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  parn::encoding::Encoding encoding;
  if (argc != 3 || !parn::encoding::find_encoding(argv[1], &encoding)) {
    std::fprintf(stderr, "usage: encoding_bench LABEL FILE\n");
    return 2;
  }
  int fd = open(argv[2], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  static char in[64 * 1024];
  static char out[64 * 1024];
  parn::encoding::Decoder decoder(encoding);
  for (;;) {
    ssize_t n = read(fd, in, sizeof in);
    if (n < 0) return 1;
    if (n == 0) break;
    std::string_view bytes(in, static_cast<std::size_t>(n));
    while (!bytes.empty()) {
      parn::encoding::DecodeResult result = decoder.decode(bytes, out, sizeof out);
      if (!write_all(out, result.written)) return 1;
      bytes.remove_prefix(result.read);
    }
  }
  if (!write_all(out, decoder.finish(out))) return 1;
  return 0;
}
