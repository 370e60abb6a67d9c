// The system calls that sorv cannot avoid, and nothing else: reads the files
// in blocks of the size the stream layer reads, and writes BYTES bytes to
// OUT as the layer writes a new output: to a new file beside it, in blocks
// of the size the layer writes, with its disk space taken ahead, synced and
// put in place. bench/run times it with the document's size, as the floor
// under sorv's time. It writes through the stream layer's own steps for a
// new output (output_file_internal.h), not through a stream, so that the
// floor holds exactly the system calls a stream makes and none of its work.
//
//   io_floor BYTES OUT FILE...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text_stream/output_file_internal.h"
#include "text_stream/text_stream.h"

namespace {

char write_block[dos::kWriteBlockSize];
char read_block[dos::kBlockSize];

}  // namespace

namespace {

dos::output_file::Replacement replacement;

// Writes `count` bytes in whole blocks and a last short one. Returns false
// when a write fails.
bool write_out(int out, long long count) {
  while (count > 0) {
    const long long size = count < static_cast<long long>(sizeof write_block) ? count : sizeof write_block;
    dos::output_file::reserve_ahead(out, &replacement, static_cast<std::size_t>(size));
    if (::write(out, write_block, static_cast<std::size_t>(size)) != size) return false;
    dos::output_file::count_written(&replacement, static_cast<std::size_t>(size));
    count -= size;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: io_floor BYTES OUT FILE...\n");
    return 2;
  }
  const long long bytes = std::atoll(argv[1]);
  const int out = dos::output_file::open(argv[2], &replacement);
  if (out < 0) return 1;
  long long input = 0;
  for (int i = 3; i < argc; ++i) {
    struct stat st;
    if (::stat(argv[i], &st) != 0) return 1;
    input += st.st_size;
  }
  // The document grows as the lists are read: a block is written whenever
  // the share of it due for what has been read fills one.
  long long read_so_far = 0;
  long long written = 0;
  for (int i = 3; i < argc; ++i) {
    const int in = ::open(argv[i], O_RDONLY);
    if (in < 0) return 1;
    ssize_t got;
    while ((got = ::read(in, read_block, sizeof read_block)) > 0) {
      read_so_far += static_cast<long long>(got);
      const long long due = bytes * read_so_far / input;
      const long long blocks = (due - written) / static_cast<long long>(sizeof write_block);
      if (!write_out(out, blocks * static_cast<long long>(sizeof write_block))) return 1;
      written += blocks * static_cast<long long>(sizeof write_block);
    }
    ::close(in);
  }
  if (!write_out(out, bytes - written)) return 1;
  return dos::output_file::finish(out, &replacement) == 0 && dos::output_file::install(&replacement) == 0
             ? 0
             : 1;
}
