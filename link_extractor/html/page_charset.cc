#include "link_extractor/html/page_charset.h"

#include <cerrno>
#include <cstring>

#include "link_extractor/html/utf8.h"

namespace parn {

namespace {

// Where the first byte of `bytes` that is not ASCII stands, or its size.
std::size_t first_high(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

}  // namespace

bool PageCharset::open(const char* name) {
  iconv_ = iconv_open("UTF-8", name);
  if (iconv_ != reinterpret_cast<iconv_t>(-1)) return true;
  iconv_ = nullptr;
  return false;
}

void PageCharset::begin(const PageSniff& page) {
  end();
  carry_length_ = converted_length_ = 0;
  out_ = nullptr;
  switch (page.encoding) {
    case PageEncoding::kUtf8: kind_ = Kind::kUtf8; return;
    case PageEncoding::kUndecided: kind_ = Kind::kFirstHigh; return;
    case PageEncoding::kReplacement: kind_ = Kind::kNothing; return;
    case PageEncoding::kUtf16: kind_ = Kind::kNothing; return;
    case PageEncoding::kDeclared: kind_ = Kind::kConverted; break;
  }
  if (open(page.iconv_name) || page.iconv_name == kWindows1252) return;
  // A charset that iconv cannot convert is read as windows-1252 too.
  warn_unknown_charset(page.label);
  open(kWindows1252);
}

void PageCharset::convert(std::string_view bytes, TextOutput* out) {
  if (kind_ != Kind::kConverted) return;
  out_ = out;
  convert(bytes);
  flush();
}

std::string_view PageCharset::field(std::string_view bytes, char* out, std::size_t room) {
  const std::size_t high = first_high(bytes);
  if (high == bytes.size()) return bytes;  // ASCII reads the same in both
  if (kind_ == Kind::kFirstHigh) {
    if (utf8::read(reinterpret_cast<const unsigned char*>(bytes.data() + high), bytes.size() - high).whole) {
      kind_ = Kind::kUtf8;
      return bytes;
    }
    kind_ = Kind::kFieldsInWindows1252;
    open(kWindows1252);
  }
  const char* from = bytes.data();
  std::size_t left = bytes.size();
  std::size_t length = 0;
  iconv_into(from, left, out, room, &length);
  return {out, length};
}

void PageCharset::flush() {
  if (converted_length_ == 0) return;
  out_->put(std::string_view(converted_, converted_length_));
  converted_length_ = 0;
}

// Converts from `from` into out[*length, room) until `left` is 0 or only a
// cut character is left, every byte that begins no character as U+FFFD.
// Returns false when it stopped because the next character does not fit.
bool PageCharset::iconv_into(const char*& from, std::size_t& left, char* out, std::size_t room,
                             std::size_t* length) {
  while (left > 0) {
    if (!iconv_) {
      // No conversion at all (the C library has none installed): ASCII as
      // it is, every other byte U+FFFD.
      const bool ascii = static_cast<unsigned char>(*from) < 0x80;
      const std::size_t need = ascii ? 1 : utf8::kReplacementLength;
      if (room - *length < need) return false;
      std::memcpy(out + *length, ascii ? from : utf8::kReplacement, need);
      *length += need;
      ++from;
      --left;
      continue;
    }
    char* in = const_cast<char*>(from);
    char* to = out + *length;
    std::size_t free = room - *length;
    const std::size_t done = iconv(iconv_, &in, &left, &to, &free);
    *length = static_cast<std::size_t>(to - out);
    from = in;
    if (done != static_cast<std::size_t>(-1)) return true;
    if (errno == E2BIG) return false;
    if (errno != EILSEQ) return true;  // EINVAL: the bytes left begin a character
    // A byte that begins no character: U+FFFD, and on with the next one.
    if (room - *length < utf8::kReplacementLength) return false;
    std::memcpy(out + *length, utf8::kReplacement, utf8::kReplacementLength);
    *length += utf8::kReplacementLength;
    ++from;
    --left;
  }
  return true;
}

// Converts into converted_, handing it to the tokenizer whenever it is full.
void PageCharset::run_iconv(const char*& from, std::size_t& left) {
  while (!iconv_into(from, left, converted_, sizeof converted_, &converted_length_)) flush();
}

void PageCharset::put_replacement() {
  if (sizeof converted_ - converted_length_ < utf8::kReplacementLength) flush();
  std::memcpy(converted_ + converted_length_, utf8::kReplacement, utf8::kReplacementLength);
  converted_length_ += utf8::kReplacementLength;
}

void PageCharset::convert(std::string_view bytes) {
  const char* from = bytes.data();
  std::size_t left = bytes.size();
  if (carry_length_ > 0) {
    // The character cut at the end of the last stretch, ended by the bytes
    // of this one.
    const std::size_t kept = carry_length_;
    const std::size_t take = left < sizeof carry_ - kept ? left : sizeof carry_ - kept;
    std::memcpy(carry_ + kept, from, take);
    const char* in = carry_;
    std::size_t carried = kept + take;
    run_iconv(in, carried);
    const std::size_t used = static_cast<std::size_t>(in - carry_);
    if (used >= kept) {
      carry_length_ = 0;
      from += used - kept;
      left -= used - kept;
    } else if (take == left) {
      std::memmove(carry_, in, carried);
      carry_length_ = carried;
      return;
    } else {
      // No character is that long: the cut bytes stand for one U+FFFD.
      put_replacement();
      carry_length_ = 0;
    }
  }
  run_iconv(from, left);
  if (left > 0) {
    if (left > sizeof carry_) {
      put_replacement();
    } else {
      std::memcpy(carry_, from, carry_length_ = left);
    }
  }
}

void PageCharset::finish(TextOutput* out) {
  if (kind_ != Kind::kConverted) return;
  out_ = out;
  if (carry_length_ > 0) put_replacement();  // a character cut by the end
  carry_length_ = 0;
  flush();
}

void PageCharset::end() {
  if (iconv_) {
    iconv_close(iconv_);
    iconv_ = nullptr;
  }
}

}  // namespace parn
