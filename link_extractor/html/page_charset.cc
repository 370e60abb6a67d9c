/*
 * Turns a page's bytes into UTF-8 by one of two routes, picked in begin() from the sniffed
 * encoding. Whole stretches go through convert() and finish() into a buffer that flush() empties,
 * while the fields of an undecided page are converted one at a time into the caller's buffer. The
 * choice lives in kind_, which field() may settle once, so begin() must come before each page.
 */
#include "link_extractor/html/page_charset.h"

#include <cstring>

#include "link_extractor/html/utf8.h"

namespace parn {

namespace {

using encoding::Encoding;

// Where the first byte of `bytes` that is not ASCII stands, or its size.
std::size_t first_high(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

}  // namespace

void PageCharset::begin(const PageSniff& page) {
  converted_length_ = 0;
  out_ = nullptr;
  charset_ = Encoding::kUtf8;
  switch (page.encoding) {
    case PageEncoding::kUtf8: kind_ = Kind::kUtf8; return;
    case PageEncoding::kUndecided: kind_ = Kind::kFirstHigh; return;
    case PageEncoding::kReplacement: kind_ = Kind::kNothing; return;
    case PageEncoding::kUtf16: kind_ = Kind::kNothing; return;
    case PageEncoding::kDeclared: kind_ = Kind::kConverted; break;
  }
  charset_ = page.charset;
  decoder_.reset(charset_);
}

void PageCharset::convert(std::string_view bytes, TextOutput* out) {
  if (kind_ != Kind::kConverted) return;
  // Set anew on each call: PageReader passes an object local to its feed(), so the pointer is good
  // only until this returns.
  out_ = out;
  while (!bytes.empty()) {
    // The loop ends only as decode() consumes bytes, so each step gets at least kStepRoom.
    if (sizeof converted_ - converted_length_ < encoding::Decoder::kStepRoom) flush();
    const encoding::DecodeResult done =
        decoder_.decode(bytes, converted_ + converted_length_, sizeof converted_ - converted_length_);
    converted_length_ += done.written;
    bytes.remove_prefix(done.read);
  }
  flush();
}

std::string_view PageCharset::field(std::string_view bytes, char* out, std::size_t room) {
  const std::size_t high = first_high(bytes);
  if (high == bytes.size()) return bytes;  // ASCII reads the same in both
  if (kind_ == Kind::kFirstHigh) {
    // Only the first such character is tested: "\xE9\x80" alone lacks its third byte, so the page
    // becomes windows-1252.
    if (utf8::read(reinterpret_cast<const unsigned char*>(bytes.data() + high), bytes.size() - high).whole) {
      kind_ = Kind::kUtf8;
      return bytes;
    }
    kind_ = Kind::kFieldsInWindows1252;
    charset_ = Encoding::kWindows1252;
  }
  // windows-1252 is a byte a character: nothing is left for finish().
  encoding::Decoder decoder(Encoding::kWindows1252);
  // One byte can become three (0x80 gives E2 82 AC), so `room` must allow for that; bytes left
  // unread are dropped.
  return {out, decoder.decode(bytes, out, room).written};
}

std::string_view PageCharset::field_deciding_nothing(std::string_view bytes, char* out, std::size_t room) {
  // Once the page is settled, field() can no longer change kind_.
  if (kind_ != Kind::kFirstHigh) return field(bytes, out, room);
  const std::size_t high = first_high(bytes);
  if (high == bytes.size() ||
      utf8::read(reinterpret_cast<const unsigned char*>(bytes.data() + high), bytes.size() - high).whole) {
    return bytes;
  }
  encoding::Decoder decoder(Encoding::kWindows1252);
  return {out, decoder.decode(bytes, out, room).written};
}

void PageCharset::flush() {
  if (converted_length_ == 0) return;
  out_->put(std::string_view(converted_, converted_length_));
  converted_length_ = 0;
}

void PageCharset::finish(TextOutput* out) {
  // The other kinds hold no bytes back.
  if (kind_ != Kind::kConverted) return;
  out_ = out;
  // What a character cut by the end gives, and the bytes still waiting.
  if (sizeof converted_ - converted_length_ < encoding::Decoder::kFinishRoom) flush();
  converted_length_ += decoder_.finish(converted_ + converted_length_);
  flush();
}

}  // namespace parn
