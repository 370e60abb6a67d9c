// Formatted writes to a text stream: a format is a string literal taken
// apart when the program is compiled, whose "%s" and "%d" take the values
// given; no value is ever read as a format.
#ifndef TEXT_STREAM_FORMAT_H_
#define TEXT_STREAM_FORMAT_H_

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include "text_stream/text_stream.h"

namespace dos {

// A value for write_format: a text, a field or a whole number. A text, such as
// a command-line argument, may hold newlines and is converted as
// write_text() does. A field is a stretch of a line as read, which holds no
// newline, so it is copied as it stands.
class FormatArg {
 public:
  enum class Kind : unsigned char { kText, kField, kNumber };

  FormatArg(const char* text) : kind_(Kind::kText), text_(text ? text : "") {}
  FormatArg(std::string_view field)
      : kind_(Kind::kField), text_(field.data()), length_(field.size()) {}
  FormatArg(int number) : kind_(Kind::kNumber), number_(number) {}
  FormatArg(long number) : kind_(Kind::kNumber), number_(number) {}

  Kind kind() const { return kind_; }
  const char* text() const { return text_; }
  std::size_t length() const { return length_; }
  long number() const { return number_; }

 private:
  Kind kind_;
  const char* text_ = "";
  std::size_t length_ = 0;
  long number_ = 0;
};

// A format: a string literal in which each "%s" and "%d" stands for a value
// and each "\n" for a line end; any other "%" is a plain byte. It is taken
// apart when the program is compiled, with its line ends already written as
// CR LF, so writing it costs no parsing, and a text that is not a literal can
// never be used as one.
class Format {
 public:
  enum class Kind : unsigned char { kPlain, kText, kNumber };
  struct Piece {
    Kind kind;
    unsigned char begin;    // offset in bytes(), for kPlain
    unsigned char length;
  };
  static constexpr int kMaxPieces = 12;
  static constexpr std::size_t kMaxBytes = 128;
  // Bytes readable after the last plain byte, so that a short piece can be
  // copied as one block of kSlack bytes.
  static constexpr std::size_t kSlack = 32;

  template <std::size_t N>
  consteval Format(const char (&text)[N]) {
    std::size_t i = 0;
    while (i + 1 < N) {
      if (is_conversion(text, i)) {
        add(text[i + 1] == 's' ? Kind::kText : Kind::kNumber, 0);
        i += 2;
        continue;
      }
      const std::size_t begin = size_;
      for (; i + 1 < N && !is_conversion(text, i); ++i) {
        if (text[i] == '\n') put('\r');
        put(text[i]);
      }
      add(Kind::kPlain, begin);
    }
  }

  constexpr const char* bytes() const { return bytes_; }
  constexpr std::size_t plain_length() const { return size_; }  // all plain bytes
  constexpr const Piece* begin() const { return pieces_; }
  constexpr const Piece* end() const { return pieces_ + count_; }
  constexpr int size() const { return count_; }
  constexpr int conversions(Kind kind) const {
    int count = 0;
    for (const Piece& piece : *this) count += piece.kind == kind;
    return count;
  }

 private:
  // Not constexpr: a format too large for the fields below stops the
  // compile at a call of one of these.
  static void a_format_of_more_than_kMaxBytes_bytes();
  static void a_format_of_more_than_kMaxPieces_pieces();

  static consteval bool is_conversion(const char* text, std::size_t i) {
    return text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd');
  }
  consteval void put(char byte) {
    if (size_ == kMaxBytes) a_format_of_more_than_kMaxBytes_bytes();
    bytes_[size_++] = byte;
  }
  consteval void add(Kind kind, std::size_t begin) {
    if (count_ == kMaxPieces) a_format_of_more_than_kMaxPieces_pieces();
    pieces_[count_++] = {kind, static_cast<unsigned char>(begin),
                         static_cast<unsigned char>(kind == Kind::kPlain ? size_ - begin : 0)};
  }

  char bytes_[kMaxBytes + kSlack] = {};
  std::size_t size_ = 0;
  Piece pieces_[kMaxPieces] = {};
  int count_ = 0;
};

// Writes `format` with each "%s" and "%d" replaced by the next value of
// `args` (a text, a field, or a signed decimal number) and each "\n" as CR
// LF. A missing value writes nothing. A line of fields that fits the buffer is
// written with one bounds check.
void write_format(Stream* out, const Format& format,
                  std::initializer_list<FormatArg> args);

}  // namespace dos

#include "text_stream/format_internal.h"

namespace dos {

// write_format() for a format fixed when the program is compiled and values
// that are all fields, as a list line's are: the pieces are laid down one
// after the other with no search and no call. `kFormat` holds a "%s" for
// each field and no "%d".
template <const Format& kFormat, typename... Fields>
  requires(std::is_same_v<Fields, std::string_view> && ...)
[[gnu::always_inline]] inline void write_fields(Stream* out, const Fields&... fields) {
  static_assert(kFormat.conversions(Format::Kind::kText) == sizeof...(Fields) &&
                kFormat.conversions(Format::Kind::kNumber) == 0);
  const std::string_view values[] = {fields...};
  std::size_t count = kFormat.plain_length();
  for (const std::string_view value : values) count += value.size();
  char* to = write_room(out, count);
  if (!to) return write_format(out, kFormat, {fields...});
  wrote_to(out, detail::put_pieces<kFormat, false>(to, values,
                                                   std::make_index_sequence<kFormat.size()>()));
}

// write_fields() for a loop that lays down many lines, into room in the
// output buffer that it keeps between them (format_internal.h), so that a
// line costs no call and no look at the stream; and for fields that may be
// read past their ends, up to kReadablePastLine bytes, as the lines of
// take_plain_lines() may: each is copied in whole blocks, with no test of
// its length but for a long one. Returns the room left. The loop gives the
// room back, with give_back(), before anything else writes to the stream.
template <const Format& kFormat, typename... Fields>
  requires(std::is_same_v<Fields, std::string_view> && ...)
[[gnu::always_inline]] inline Room write_fields_in_blocks(Stream* out, Room room,
                                                          const Fields&... fields) {
  static_assert(kFormat.conversions(Format::Kind::kText) == sizeof...(Fields) &&
                kFormat.conversions(Format::Kind::kNumber) == 0);
  static_assert(kReadablePastLine >= detail::kBlocksPastField);
  const std::string_view values[] = {fields...};
  std::size_t count = kFormat.plain_length() + detail::kBlocksPastField + Format::kSlack;
  for (const std::string_view value : values) count += value.size();
  if (static_cast<std::size_t>(room.limit - room.to) < count) [[unlikely]] {
    give_back(out, room);
    room = take_room(out, count);
    if (!room.to) {
      write_format(out, kFormat, {fields...});
      return room;
    }
  }
  room.to = detail::put_pieces<kFormat, true>(room.to, values,
                                              std::make_index_sequence<kFormat.size()>());
  return room;
}

}  // namespace dos

#endif  // TEXT_STREAM_FORMAT_H_
