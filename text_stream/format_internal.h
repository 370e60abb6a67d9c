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
// straight into the output buffer; null when the stream has failed or they
// do not fit after what it holds. wrote_to() then takes the bytes up to
// `end`, and writes out the whole blocks they make.
char* write_room(Stream* out, std::size_t count);
void wrote_to(Stream* out, char* end);

// Room in the output buffer that a loop of writes keeps between them, by
// value so that it stays in registers: bytes go to [to, limit).
// take_room() takes at least `count` bytes of it, or none (an empty room)
// when the stream has failed or they do not fit after what the buffer
// holds; give_back() hands the stream the bytes up to `to` and writes out
// the whole blocks they make. An empty room gives back nothing.
struct Room {
  char* to = nullptr;
  char* limit = nullptr;
};
Room take_room(Stream* out, std::size_t count);
void give_back(Stream* out, Room room);

namespace detail {

// Copies N bytes as one vector, which code built for wider registers moves
// in one step.
template <std::size_t N>
inline void copy_fixed(char* to, const char* from) {
  typedef char Block __attribute__((vector_size(N), aligned(1), may_alias));
  *reinterpret_cast<Block*>(to) = *reinterpret_cast<const Block*>(from);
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

// How far past a field's end copy_field_in_blocks() may read and write.
constexpr std::size_t kBlocksPastField = 64;

// Copies `count` bytes in blocks of 32, two at least, so that a field of up
// to 64 bytes takes no branch: up to kBlocksPastField bytes past either end
// are touched, which the caller has room for.
inline void copy_field_in_blocks(char* to, const char* from, std::size_t count) {
  copy_fixed<32>(to, from);
  copy_fixed<32>(to + 32, from + 32);
  for (std::size_t i = 64; i < count; i += 32) copy_fixed<32>(to + i, from + i);
}

// Lays down the pieces of kFormat, the fields copied by copy_field(), or
// by copy_field_in_blocks() when kInBlocks.
template <const Format& kFormat, bool kInBlocks, std::size_t... kPiece>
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
          if constexpr (kInBlocks) {
            copy_field_in_blocks(to, field->data(), field->size());
          } else {
            copy_field(to, field->data(), field->size());
          }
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
