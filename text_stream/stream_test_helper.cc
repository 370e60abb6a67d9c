#include "text_stream/stream_test_helper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "test_support/test_support.h"

namespace stream_test {

namespace {

Reads reads = Reads::kWholeBlocks;
unsigned read_count = 0;    // reads of files since the ReadWith began
unsigned failing_read = 0;  // the number of the read that fails with EIO, 0 for none

}  // namespace

bool recording_writes = false;
std::vector<std::size_t> write_sizes;
unsigned fallocate_count = 0;
unsigned failing_fallocate = 0;

ReadWith::ReadWith(const Way& way, unsigned failing) {
  reads = way.reads;
  read_count = 0;
  failing_read = failing;
}

ReadWith::~ReadWith() { reads = Reads::kWholeBlocks; }

dos::Stream* open_file(const std::string& path) { return dos::open_read(path.c_str()); }

namespace {

// At most this many bytes of a piece in a message.
constexpr std::size_t kShown = 80;

std::string shown(const std::string& piece) {
  return test_support::visible(piece.substr(0, kShown)) + (piece.size() > kShown ? "..." : "") + " (" +
         std::to_string(piece.size()) + " bytes)";
}

}  // namespace


// Reads the whole file in pieces through a buffer of `size` bytes. The last
// element is the final result (0 or -1) as text, so that a table row states
// how the reading ended too.
std::vector<std::string> read_pieces(const std::string& path, int size) {
  std::vector<std::string> pieces;
  dos::Stream* in = open_file(path);
  if (!in) return {"open failed"};
  std::vector<char> line(size);
  int n;
  while ((n = dos::copy_line(in, line.data(), size)) > 0) {
    pieces.emplace_back(line.data(), n);
    // A broken reader stops at its first fault, which the pieces then show.
    if (n > size - 1 || line[n] != '\0') {
      ADD_FAILURE() << "piece " << pieces.size() - 1 << ": " << n << " bytes, or not terminated";
      break;
    }
  }
  pieces.push_back(std::to_string(n));
  EXPECT_EQ(n, dos::copy_line(in, line.data(), size)) << "the end is sticky";
  EXPECT_EQ(0, dos::close(in));
  return pieces;
}

// Reads the whole file as line views, checking each view's text length and
// mark.
std::vector<std::string> read_views(const std::string& path, char mark) {
  std::vector<std::string> pieces;
  dos::Stream* in = open_file(path);
  if (!in) return {"open failed"};
  dos::Line line;
  int n;
  const auto delivered = [](const dos::Line& line) {
    return std::string(line.bytes, line.length) + (line.newline ? "\n" : "");
  };
  while ((n = dos::read_line(in, &line, mark)) > 0) {
    pieces.push_back(delivered(line));
    // A broken reader stops at its first fault, which the pieces then show.
    if (static_cast<std::size_t>(n) != pieces.back().size() ||
        std::min(pieces.back().find('\0'), line.length) != line.text_length ||
        std::min(pieces.back().find(mark), line.text_length) != line.mark) {
      ADD_FAILURE() << "piece " << pieces.size() - 1 << ": returned " << n << ", text length "
                    << line.text_length << ", mark " << line.mark << " of " << shown(pieces.back());
      break;
    }
  }
  pieces.push_back(std::to_string(n));
  EXPECT_EQ(n, dos::read_line(in, &line)) << "the end is sticky";
  EXPECT_EQ(0, dos::close(in));
  return pieces;
}

// The texts of the pieces, each cut at its first NUL, one after the other,
// then how the reading ended.
std::string joined_texts(const std::vector<std::string>& pieces) {
  std::string joined;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) joined += pieces[i].substr(0, pieces[i].find('\0'));
  return joined + "|" + pieces.back();
}

// What read_text() gives for the whole file, in the same form;
// `cut_at_cr_lf` counts the stretches that end right before a CR LF.
std::string read_texts(const std::string& path, dos::CrLf cr_lf, std::size_t* cut_at_cr_lf) {
  dos::Stream* in = open_file(path);
  if (!in) return "open failed";
  std::string joined;
  std::string_view text;
  int n;
  std::size_t cuts = 0;
  while ((n = dos::read_text(in, &text, cr_lf)) > 0) {
    if (static_cast<std::size_t>(n) != text.size()) {
      ADD_FAILURE() << "returned " << n << " for a text of " << text.size() << " bytes";
      break;
    }
    joined += text;
    if (text.back() != '\n') ++cuts;
  }
  EXPECT_EQ(n, dos::read_text(in, &text, cr_lf)) << "the end is sticky";
  dos::close(in);
  if (cut_at_cr_lf) *cut_at_cr_lf = cuts;
  return joined + "|" + std::to_string(n);
}


// Reads the whole file a line at a time, passing over the lines without
// "<A" or "<H" before each, in the form read_pieces() gives; with
// `at_once`, the lines it can take come first, each time.
std::vector<std::string> read_skipping(const std::string& path, const AtOnce& at_once) {
  std::vector<std::string> kept;
  dos::Stream* in = open_file(path);
  static char line[dos::kLineBufferSize];
  int n;
  do {
    if (at_once && at_once(in, &kept) > 0) {
      n = 1;
      continue;
    }
    dos::skip_lines_without(in, '<', 'A', 'H');
    n = dos::copy_line(in, line, sizeof line);
    kept.push_back(n > 0 ? std::string(line, n) : std::to_string(n));
  } while (n > 0);
  dos::close(in);
  return kept;
}

// Two blocks and more of text and newlines, with the nine `words` strewn in.
std::string page_bytes(std::mt19937& random, const char* const (&words)[9]) {
  std::string bytes;
  while (bytes.size() < 2 * dos::kBlockSize + 5000) {
    const unsigned r = random() % 100;
    bytes += r < 60 ? "text" : r < 75 ? "\n" : words[r % 9];
  }
  return bytes;
}


std::string first_difference(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  const std::size_t common = std::min(expected.size(), got.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (expected[i] != got[i]) {
      return "piece " + std::to_string(i) + " of " + std::to_string(expected.size()) + ": expected " +
             shown(expected[i]) + ", got " + shown(got[i]);
    }
  }
  if (expected.size() == got.size()) return "";
  return std::to_string(expected.size()) + " pieces expected, " + std::to_string(got.size()) + " got";
}

std::string first_difference(const std::string& expected, const std::string& got) {
  if (expected == got) return "";
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.begin() + std::min(expected.size(), got.size()), got.begin()).first -
      expected.begin());
  return "byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + ": expected " +
         shown(expected.substr(at)) + ", got " + shown(got.substr(at));
}

}  // namespace stream_test

// The stream layer's reads come here, linked into the test in place of the
// C library's: with short reads on, seven reads of a file in eight bring 1
// to 7 bytes, and the eighth what was asked for, so that long lines still
// arrive in a few steps; with reads ending after a CR, a read brings what it
// is asked for up to the first CR and no further, the rest left in the file.
extern "C" ssize_t read(int fd, void* into, std::size_t count) {
  if (fd <= STDERR_FILENO) return ::syscall(SYS_read, fd, into, count);
  if (++stream_test::read_count == stream_test::failing_read) {
    errno = EIO;
    return -1;
  }
  if (stream_test::reads == stream_test::Reads::kWholeBlocks) return ::syscall(SYS_read, fd, into, count);
  if (stream_test::reads == stream_test::Reads::kShort) {
    const std::size_t most = stream_test::read_count % 8;
    if (most > 0 && count > most) count = most;
    return ::syscall(SYS_read, fd, into, count);
  }
  if (stream_test::reads == stream_test::Reads::kTiny) return ::syscall(SYS_read, fd, into, std::min<std::size_t>(count, 1 + stream_test::read_count % 7));
  // Read aside, so that the bytes after the CR stay as they were.
  static char aside[dos::kBlockSize];
  const ssize_t got = ::syscall(SYS_read, fd, aside, std::min(count, sizeof aside));
  if (got <= 0) return got;
  const void* cr = std::memchr(aside, dos::kCarriageReturn, got);
  const ssize_t kept = cr ? static_cast<const char*>(cr) + 1 - aside : got;
  if (::lseek(fd, kept - got, SEEK_CUR) < 0) return -1;
  std::memcpy(into, aside, kept);
  return kept;
}


extern "C" ssize_t write(int fd, const void* bytes, std::size_t count) {
  const ssize_t put = ::syscall(SYS_write, fd, bytes, count);
  if (stream_test::recording_writes && fd > STDERR_FILENO && put > 0) stream_test::write_sizes.push_back(static_cast<std::size_t>(put));
  return put;
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (++stream_test::fallocate_count == stream_test::failing_fallocate) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, length));
}
