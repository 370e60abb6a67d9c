#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "text_stream/format.h"
#include "text_stream/stream_internal.h"
#include "text_stream/text_stream.h"
#include "util/decimal.h"

namespace dos {

void write_through(Stream* out, const char* bytes, std::size_t count) {
  while (count > 0 && !out->writer.failed) {
    ssize_t put = ::write(out->fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes nothing and says no error: the disk takes no more.
      fail_writer(out, put < 0 ? errno : ENOSPC);
      break;
    }
    output_file::count_written(&out->writer.replacement, static_cast<std::size_t>(put));
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

void drain(Stream* out) {
  write_through(out, out->buffer, out->writer.length);
  out->writer.length = 0;
}

namespace {

// A file is written in whole blocks of kWriteBlockSize, each at a multiple
// of kWriteBlockSize from where the writing began, so that the kernel takes
// whole pages and never a part of one: once the buffer holds a block, the
// block is written and the bytes after it move to the front. Between calls
// the buffer holds less than a block; flush() writes out the rest.
void write_whole_blocks(Stream* out) {
  while (out->writer.length >= kWriteBlockSize && !out->writer.failed) {
    output_file::reserve_ahead(out->fd, &out->writer.replacement, kWriteBlockSize);
    write_through(out, out->buffer, kWriteBlockSize);
    out->writer.length -= kWriteBlockSize;
    std::memmove(out->buffer, out->buffer + kWriteBlockSize, out->writer.length);
  }
}

// append() for bytes that fill the block: a block at a time.
void append_slow(Stream* out, const char* bytes, std::size_t count) {
  while (count > 0 && !out->writer.failed) {
    std::size_t part = kWriteBlockSize - out->writer.length;
    if (part > count) part = count;
    std::memcpy(out->buffer + out->writer.length, bytes, part);
    out->writer.length += part;
    bytes += part;
    count -= part;
    write_whole_blocks(out);
  }
}

inline void append(Stream* out, const char* bytes, std::size_t count) {
  if (out->writer.length + count < kWriteBlockSize && !out->writer.failed) {
    std::memcpy(out->buffer + out->writer.length, bytes, count);
    out->writer.length += count;
  } else {
    append_slow(out, bytes, count);
  }
}

void append_number(Stream* out, long number) {
  char digits[util::kDecimalRoom];
  char* const end = digits + sizeof digits;
  const char* const first = util::decimal_before(end, number);
  append(out, first, static_cast<std::size_t>(end - first));
}

}  // namespace

void write_bytes(Stream* out, const char* bytes, std::size_t count) {
  const char* end = bytes + count;
  while (bytes < end) {
    const void* newline = std::memchr(bytes, '\n', end - bytes);
    if (!newline) {
      append(out, bytes, end - bytes);
      break;
    }
    const char* at = static_cast<const char*>(newline);
    append(out, bytes, at - bytes);
    append(out, "\r\n", 2);
    bytes = at + 1;
  }
  if (out->writer.eager) drain(out);
}

void write_text(Stream* out, const char* text) {
  write_bytes(out, text, std::strlen(text));
}

namespace {

// write_format() a piece at a time, for lines with texts or numbers or that
// do not fit the buffer.
void write_format_by_pieces(Stream* out, const Format& format,
                            std::initializer_list<FormatArg> args) {
  const FormatArg* arg = args.begin();
  for (const Format::Piece& piece : format) {
    if (piece.kind == Format::Kind::kPlain) {
      append(out, format.bytes() + piece.begin, piece.length);
    } else if (arg != args.end()) {
      if (arg->kind() == FormatArg::Kind::kNumber) {
        append_number(out, arg->number());
      } else if (arg->kind() == FormatArg::Kind::kField) {
        append(out, arg->text(), arg->length());
      } else {
        write_text(out, arg->text());
      }
      ++arg;
    }
  }
}

}  // namespace

void write_format(Stream* out, const Format& format,
                  std::initializer_list<FormatArg> args) {
  std::size_t length = format.plain_length();
  bool fields_only = true;
  for (const FormatArg& arg : args) {
    fields_only = fields_only && arg.kind() == FormatArg::Kind::kField;
    length += arg.length();
  }
  if (!fields_only || out->writer.length + length + Format::kSlack > sizeof out->buffer ||
      out->writer.failed || out->writer.eager) {
    write_format_by_pieces(out, format, args);
    if (out->writer.eager) drain(out);
    return;
  }
  char* to = out->buffer + out->writer.length;
  const FormatArg* arg = args.begin();
  for (const Format::Piece& piece : format) {
    if (piece.kind == Format::Kind::kPlain) {
      // A short piece is moved as a fixed block, without a call: both the
      // format and the buffer have room for the bytes after it.
      if (piece.length <= Format::kSlack) {
        std::memcpy(to, format.bytes() + piece.begin, Format::kSlack);
      } else {
        std::memcpy(to, format.bytes() + piece.begin, piece.length);
      }
      to += piece.length;
    } else if (arg != args.end()) {
      std::memcpy(to, arg->text(), arg->length());
      to += arg->length();
      ++arg;
    }
  }
  wrote_to(out, to);
}

char* write_room(Stream* out, std::size_t count) {
  if (out->writer.length + count + Format::kSlack > sizeof out->buffer || out->writer.failed) {
    return nullptr;
  }
  return out->buffer + out->writer.length;
}

void wrote_to(Stream* out, char* end) {
  out->writer.length = static_cast<std::size_t>(end - out->buffer);
  if (out->writer.length >= kWriteBlockSize) write_whole_blocks(out);
}

Room take_room(Stream* out, std::size_t count) {
  const std::size_t at = out->writer.length;
  if (out->writer.failed || at + count > sizeof out->buffer) return Room();
  // Up to the block's end, so that little is left past it to move.
  return {out->buffer + at,
          out->buffer + (at + count > kWriteBlockSize ? at + count : kWriteBlockSize)};
}

void give_back(Stream* out, Room room) {
  if (room.to) wrote_to(out, room.to);
}

int flush(Stream* out) {
  if (out->mode == Mode::kWrite) drain(out);
  return out->writer.failed ? -1 : 0;
}

}  // namespace dos
