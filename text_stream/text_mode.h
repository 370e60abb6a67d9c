// The DOS text-file rules that both programs keep on a system without a
// text mode, and the sizes they keep them with:
//   - writing turns each "\n" into CR LF and changes no other byte;
//   - reading drops each CR and delivers the byte after it unchanged, so CR LF
//     reads as LF and CR CR LF as CR LF;
//   - a Ctrl-Z read as the first byte of a line read ends the file; inside a
//     line it ends that read, and the next read goes on after it;
//   - a NUL inside a line ends the line's text for every later step;
//   - a UTF-8 byte order mark that begins a URL list is passed over.
#ifndef TEXT_STREAM_TEXT_MODE_H_
#define TEXT_STREAM_TEXT_MODE_H_

#include <cstddef>

namespace dos {

constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = '\x1a';

// Size of the line buffer each program reads its input through: a read into
// it takes at most 1,048,575 bytes, counting the newline, so that real lines
// (a browser export's icons, a bookmarklet) arrive whole. Static buffers of
// this size cost memory only where a line has touched them.
#ifdef TEXT_STREAM_LINE_BUFFER_SIZE
constexpr int kLineBufferSize = TEXT_STREAM_LINE_BUFFER_SIZE;  // fuzz builds
#else
constexpr int kLineBufferSize = 1 << 20;
#endif

// A UTF-8 byte order mark, as a Windows editor puts it at the start of a file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkLength = sizeof kByteOrderMark - 1;

// Bytes read per system call, by a stream that asks for large reads (a
// program's one large input, read_in_large_blocks()), and bytes gathered
// before each write. Large writes cost the kernel less, and so do fewer
// reads; reads stay small otherwise, so that a small input touches as much
// memory as a large one, and the lists that include each other keep little
// apiece. The fuzz build makes them all small, so that lines cross block
// boundaries everywhere.
#ifdef TEXT_STREAM_BLOCK_SIZE
constexpr std::size_t kBlockSize = TEXT_STREAM_BLOCK_SIZE;
constexpr std::size_t kLargeBlockSize = TEXT_STREAM_BLOCK_SIZE;
constexpr std::size_t kWriteBlockSize = TEXT_STREAM_BLOCK_SIZE;
#else
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kLargeBlockSize = 256 * 1024;
constexpr std::size_t kWriteBlockSize = 1024 * 1024;
#endif

// How many bytes after each line taken in place by the quick readers
// (text_stream/plain_lines.h) lie in the stream's buffer and may be read
// (never used), so that a caller copies the line's fields in whole blocks.
constexpr std::size_t kReadablePastLine = 64;

}  // namespace dos

#endif  // TEXT_STREAM_TEXT_MODE_H_
