// What write_fields() needs of the writer, apart from the callers' API: room
// in the output buffer, and copies that take no call. Included by format.h
// only.
#ifndef TEXT_STREAM_FORMAT_INTERNAL_H_
#define TEXT_STREAM_FORMAT_INTERNAL_H_

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace dos {

// Where `count` bytes, and Format::kSlack bytes after them, can be written
// straight into the output buffer, which is written out first when they do
// not fit after what it holds; null when the stream has failed or `count` is
// more than a buffer holds. wrote_to() then takes the bytes up to `end`.
char* write_room(Stream* out, std::size_t count);
void wrote_to(Stream* out, char* end);

namespace detail {

template <std::size_t N>
inline void copy_fixed(char* to, const char* from) {
  char block[N];
  std::memcpy(block, from, N);
  std::memcpy(to, block, N);
}

// Copies `count` bytes, a few at a time, with no call and without touching a
// byte past either end.
inline void copy_field(char* to, const char* from, std::size_t count) {
  if (count >= 16) {
    for (std::size_t i = 0; i + 16 < count; i += 16) copy_fixed<16>(to + i, from + i);
    copy_fixed<16>(to + count - 16, from + count - 16);
  } else if (count >= 8) {
    copy_fixed<8>(to, from);
    copy_fixed<8>(to + count - 8, from + count - 8);
  } else if (count >= 4) {
    copy_fixed<4>(to, from);
    copy_fixed<4>(to + count - 4, from + count - 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

template <const Format& kFormat, std::size_t... kPiece>
[[gnu::always_inline]] inline char* put_pieces(char* to, const std::string_view* field,
                                               std::index_sequence<kPiece...>) {
  (
      [&] {
        constexpr Format::Piece piece = kFormat.begin()[kPiece];
        if constexpr (piece.kind == Format::Kind::kPlain) {
          // One load and store of the size that holds the piece.
          constexpr std::size_t kBlock = piece.length <= 8 ? 8 : piece.length <= 16 ? 16 : Format::kSlack;
          if constexpr (piece.length <= Format::kSlack) {
            copy_fixed<kBlock>(to, kFormat.bytes() + piece.begin);
          } else {
            std::memcpy(to, kFormat.bytes() + piece.begin, piece.length);
          }
          to += piece.length;
        } else {
          copy_field(to, field->data(), field->size());
          to += field->size();
          ++field;
        }
      }(),
      ...);
  return to;
}

}  // namespace detail

}  // namespace dos

#endif  // TEXT_STREAM_FORMAT_INTERNAL_H_
