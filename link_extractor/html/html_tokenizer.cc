#include "link_extractor/html/html_tokenizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "link_extractor/html/html_chars.h"
#include "link_extractor/html/html_tokenizer_internal.h"
#include "util/byte_search.h"

namespace parn {

using tokenizer_internal::kEndsTagName;
using tokenizer_internal::kind_of;
using tokenizer_internal::kTagsThatMatter;
using tokenizer_internal::letter_bit;

namespace {

constexpr char kLessThan = '<';

}  // namespace

void HtmlTokenizer::begin(LinkSink* sink, const WebUrl* base, PageFormat format,
                          PageCharset* charset) {
  collector_.begin(sink, base, format, charset);
  state_ = State::kData;
  bookmark_file_ = rules_for(format).lists_are_folders;
  quick_ = quick_paths_ && !bookmark_file_;
  link_attributes_.clear();
  heading_attributes_.clear();
  attributes_ = nullptr;
  value_index_ = -1;
  in_title_ = false;
  text_end_ = piece_end_ = nullptr;
  // A bookmark file's <dl> and </dl> shape its folders.
  const std::uint32_t lists = rules_for(format).lists_are_folders ? letter_bit('d') : 0;
  tags_that_matter(kTagsThatMatter | letter_bit('b') | lists, lists);
}

// The first letters of the start and end tags that matter, a bit each from
// "a", and what the byte after a "<" says of the tag it begins.
void HtmlTokenizer::tags_that_matter(std::uint32_t starts, std::uint32_t ends) {
  tags_that_matter_ = starts;
  end_tags_that_matter_ = ends;
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool letter = is_letter(byte);
    after_open_[c] = letter ? (starts & letter_bit(lower(byte)) ? Opening::kByName : Opening::kTag)
                     : byte == '/' ? Opening::kEndTag
                     : byte == '!' ? Opening::kMayMatter
                     : byte == '?' ? Opening::kTag
                                   : Opening::kText;
    // "</" and no letter is a bogus comment, which the first ">" ends.
    after_end_open_[c] = letter && ends & letter_bit(lower(byte)) ? Opening::kByName : Opening::kTag;
  }
}

void HtmlTokenizer::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (p == end) return;
  // Text that ran to the end of the last piece goes on at this one's start.
  text_end_ = text_end_ == piece_end_ ? p : nullptr;
  piece_end_ = end;
  while (p < end) {
    if (state_ == State::kData) {
      data(p, end);
    } else {
      markup(p, end);
    }
  }
}

void HtmlTokenizer::finish() {
  // A "<" that began nothing is text; a tag cut off by the end is dropped.
  if (state_ == State::kTagOpen) text(&kLessThan, &kLessThan + 1);
  state_ = State::kData;
  collector_.finish();
}

// Character data, gathered when a link or heading is open, up to the next
// tag that the states must read.
void HtmlTokenizer::data(const char*& p, const char* end) {
  for (;;) {
    if (quick_ && !collector_.gathering()) p = (this->*pass_over_)(p, end);
    const char* const tag = util::find_byte(p, end, '<');
    if (collector_.gathering()) text(p, tag);
    p = tag;
    if (p == end) return;
    const char* const after = quick_ ? quick_tag(p, end) : nullptr;
    if (!after) break;
    p = after;
  }
  ++p;
  state_ = State::kTagOpen;
}

[[gnu::always_inline]] inline void HtmlTokenizer::text(const char* from, const char* to) {
  if (from == to) return;
  // A tag came between the text gathered so far and this, unless this goes
  // on where that ended.
  const bool after_tag = from != text_end_;
  text_end_ = to;
  collector_.text(std::string_view(from, static_cast<std::size_t>(to - from)), after_tag);
}

[[gnu::always_inline]] inline void HtmlTokenizer::step(State& state, char byte, const char*& p,
                                                        const char* end) {
  switch (state) {
    case State::kData:
      break;
    case State::kTagOpen:
      if (byte == '!') {
        state = State::kMarkupOpen;
      } else if (byte == '/') {
        state = State::kEndTagOpen;
      } else if (byte == '?') {
        state = State::kBogus;
      } else if (is_letter(byte)) {
        end_tag_ = false;
        name_length_ = 0;
        name_byte(byte);
        state = State::kTagName;
      } else {
        text(&kLessThan, &kLessThan + 1);
        state = State::kData;
        --p;
      }
      break;
    case State::kEndTagOpen:
      if (is_letter(byte)) {
        end_tag_ = true;
        name_length_ = 0;
        name_byte(byte);
        state = State::kTagName;
      } else {
        state = byte == '>' ? State::kData : State::kBogus;
      }
      break;
    case State::kTagName:
      if (is_space(byte) || byte == '/' || byte == '>') {
        tag_ = kind_of(name_, name_length_);
        if (tag_ == Tag::kHeading) rank_ = name_[1] - '0';
        new_tag();
        if (tag_ == Tag::kA && !end_tag_) {
          collector_.end_link();  // the next <a> ends an open link
          href_.length = aria_label_.length = title_.length = 0;
          if (bookmark_file_) {
            link_attributes_.clear();
            attributes_ = &link_attributes_;
          }
        } else if (tag_ == Tag::kHeading && !end_tag_ && bookmark_file_) {
          collector_.end_heading();  // the next heading ends an open one
          heading_attributes_.clear();
          attributes_ = &heading_attributes_;
        } else if (tag_ == Tag::kImg && collector_.wants_alt()) {
          alt_.length = 0;
        } else if (tag_ == Tag::kBase) {
          base_href_.length = 0;
        }
        if (byte == '>') {
          state = emit_tag();
        } else {
          state = State::kBeforeAttributeName;
        }
      } else {
        name_byte(byte);
      }
      break;
    case State::kBeforeAttributeName:
      if (byte == '>') {
        state = emit_tag();
      } else if (!is_space(byte) && byte != '/') {
        attribute_length_ = 0;
        if (attribute_length_ < sizeof attribute_) attribute_[attribute_length_] = lower(byte);
        ++attribute_length_;
        state = State::kAttributeName;
      }
      break;
    case State::kAttributeName:
      if (is_space(byte) || byte == '/' || byte == '=' || byte == '>') {
        attribute_name_done();
        if (byte == '=') {
          state = State::kBeforeAttributeValue;
        } else if (byte == '>') {
          state = emit_tag();
        } else {
          state = State::kAfterAttributeName;
        }
      } else {
        if (attribute_length_ < sizeof attribute_) attribute_[attribute_length_] = lower(byte);
        ++attribute_length_;
      }
      break;
    case State::kAfterAttributeName:
      if (byte == '=') {
        state = State::kBeforeAttributeValue;
      } else if (byte == '>') {
        state = emit_tag();
      } else if (!is_space(byte) && byte != '/') {
        state = State::kBeforeAttributeName;
        --p;
      }
      break;
    case State::kBeforeAttributeValue:
      if (byte == '"') {
        state = State::kDoubleQuoted;
      } else if (byte == '\'') {
        state = State::kSingleQuoted;
      } else if (byte == '>') {
        state = emit_tag();
      } else if (!is_space(byte)) {
        value_byte(byte);
        state = State::kUnquoted;
      }
      break;
    case State::kDoubleQuoted:
    case State::kSingleQuoted: {
      const char quote = state == State::kDoubleQuoted ? '"' : '\'';
      if (byte == quote) {
        state = State::kAfterQuotedValue;
      } else {
        const char* close = util::find_byte(p, end, quote);
        if (capture_) capture_->add_all(p - 1, static_cast<std::size_t>(close - (p - 1)));
        p = close;
      }
      break;
    }
    case State::kUnquoted:
      if (is_space(byte)) {
        state = State::kBeforeAttributeName;
      } else if (byte == '>') {
        state = emit_tag();
      } else {
        // The rest of the value, up to a white space or the tag's end.
        const char* from = p - 1;
        while (p < end && !is_space(*p) && *p != '>') ++p;
        if (capture_) capture_->add_all(from, static_cast<std::size_t>(p - from));
      }
      break;
    case State::kAfterQuotedValue:
      if (byte == '>') {
        state = emit_tag();
      } else {
        state = State::kBeforeAttributeName;
        if (!is_space(byte) && byte != '/') --p;
      }
      break;
    case State::kMarkupOpen:
    case State::kMarkupDash:
      if (byte == '-') {
        if (state == State::kMarkupDash) {
          // "<!--" begins a comment; "<!-->" and "<!--->" are empty ones.
          comment_dashes_ = 2;
          state = State::kComment;
        } else {
          state = State::kMarkupDash;
        }
      } else {
        state = State::kBogus;  // <!DOCTYPE ...> and the like, up to ">"
        --p;
      }
      break;
    case State::kComment:
      if (byte == '-') {
        ++comment_dashes_;
      } else if (byte == '>' && comment_dashes_ >= 2) {
        state = State::kData;
      } else {
        comment_dashes_ = 0;
        p = util::find_byte(p, end, '-');
      }
      break;
    case State::kBogus:
      if (byte != '>') {
        p = util::find_byte(p, end, '>');
      } else {
        state = State::kData;
      }
      break;
    case State::kRawText:
      // Looks for "</" and the element's name, in any case, then a white
      // space, "/" or ">".
      if (in_title_) add_title_text(p - 1, p);
      if (raw_matched_ == raw_length_ + 2) {
        if (is_space(byte) || byte == '/' || byte == '>') {
          if (in_title_) end_title();
          end_tag_ = true;
          tag_ = Tag::kOther;
          capture_ = nullptr;
          if (byte == '>') {
            state = emit_tag();
          } else {
            state = State::kBeforeAttributeName;
          }
          break;
        }
        raw_matched_ = 0;
      }
      if ((raw_matched_ == 0 && byte == '<') || (raw_matched_ == 1 && byte == '/') ||
          (raw_matched_ >= 2 && lower(byte) == raw_name_[raw_matched_ - 2])) {
        ++raw_matched_;
      } else {
        raw_matched_ = byte == '<' ? 1 : 0;
        if (raw_matched_ == 0) {
          const char* const next = util::find_byte(p, end, '<');
          if (in_title_) add_title_text(p, next);
          p = next;
        }
      }
      break;
  }
}

// Everything but character data, a byte at a time, until data comes again or
// the bytes run out.
void HtmlTokenizer::markup(const char*& p, const char* end) {
  // The state stays in a local while the bytes are read, where the stores
  // into the name and value buffers cannot make the compiler fetch it again.
  State state = state_;
  while (p < end && state != State::kData) {
    const char byte = *p++;
    step(state, byte, p, end);
  }
  state_ = state;
}

// A <base> after the first link, or after the first <base> with an href,
// changes nothing: its tags no longer matter.
void HtmlTokenizer::settle_base() {
  if (tags_that_matter_ & letter_bit('b')) {
    tags_that_matter(tags_that_matter_ & ~letter_bit('b'), end_tags_that_matter_);
  }
}

// No attribute of the tag whose name was just read has been seen.
void HtmlTokenizer::new_tag() {
  href_seen_ = alt_seen_ = aria_label_seen_ = title_seen_ = false;
  capture_ = nullptr;
  attributes_ = nullptr;
  value_index_ = -1;
}

// The value of a bookmark's attribute read so far is whole.
void HtmlTokenizer::end_bookmark_value() {
  if (value_index_ < 0) return;
  attributes_->length[value_index_] = attributes_->values.length - attributes_->at[value_index_];
  attributes_->whole[value_index_] = attributes_->values.length < kFieldLimit;
  value_index_ = -1;
}

// Bytes of a bookmark file's <title>, its end tag's among them, which
// end_title() takes off; the rest is cut at the room there is.
void HtmlTokenizer::add_title_text(const char* from, const char* to) {
  const std::size_t count = static_cast<std::size_t>(to - from);
  const std::size_t room = sizeof title_text_ - std::min(title_length_, sizeof title_text_);
  std::memcpy(title_text_ + std::min(title_length_, sizeof title_text_), from, std::min(count, room));
  title_length_ += count;
}

void HtmlTokenizer::end_title() {
  in_title_ = false;
  // "</title" and the byte after it.
  const std::size_t end_tag = raw_length_ + 3;
  const std::size_t length = title_length_ > end_tag ? title_length_ - end_tag : 0;
  collector_.document_title(std::string_view(title_text_, std::min(length, sizeof title_text_)));
}

void HtmlTokenizer::name_byte(char byte) {
  if (name_length_ < sizeof name_) name_[name_length_] = lower(byte);
  ++name_length_;
}

void HtmlTokenizer::attribute_name_done() {
  end_bookmark_value();
  // A name longer than the buffer is none of those looked for.
  const std::size_t length = attribute_length_ <= sizeof attribute_ ? attribute_length_ : 0;
  const std::string_view name(attribute_, length);
  capture_ = nullptr;
  if (end_tag_) return;
  if (attributes_) {
    // A bookmark's attribute that a URL list keeps, named in any case.
    char upper[sizeof attribute_];
    for (std::size_t i = 0; i < length; ++i) {
      upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
    }
    const int index = url_list::attribute_index(std::string_view(upper, length));
    if (index >= 0 && !attributes_->seen[index]) {
      attributes_->seen[index] = true;
      attributes_->at[index] = attributes_->values.length;
      value_index_ = index;
      capture_ = &attributes_->values;
      return;
    }
  }
  // The first of two attributes of a name wins.
  if (tag_ == Tag::kA) {
    if (name == "href" && !href_seen_) {
      href_seen_ = true;
      capture_ = &href_;
    } else if (name == "aria-label" && !aria_label_seen_) {
      aria_label_seen_ = true;
      capture_ = &aria_label_;
    } else if (name == "title" && !title_seen_) {
      title_seen_ = true;
      capture_ = &title_;
    }
  } else if (tag_ == Tag::kImg && collector_.wants_alt() && name == "alt" && !alt_seen_) {
    alt_seen_ = true;
    capture_ = &alt_;
  } else if (tag_ == Tag::kBase && !collector_.base_settled() && name == "href" && !href_seen_) {
    href_seen_ = true;
    capture_ = &base_href_;
  }
}

void HtmlTokenizer::value_byte(char byte) {
  if (capture_) capture_->add(byte);
}

HtmlTokenizer::State HtmlTokenizer::emit_tag() {
  end_bookmark_value();
  if (end_tag_) {
    if (tag_ == Tag::kA) collector_.end_link();
    if (tag_ == Tag::kHeading) collector_.end_heading();
    if (tag_ == Tag::kList) collector_.list(true);
    return State::kData;
  }
  switch (tag_) {
    case Tag::kA:
      // An <a> without href is no link.
      if (href_seen_) {
        collector_.start_link(href_, aria_label_, title_, bookmark_file_ ? &link_attributes_ : nullptr);
        settle_base();
      }
      break;
    case Tag::kImg:
      if (collector_.in_link()) collector_.image(alt_);
      break;
    case Tag::kHeading:
      collector_.start_heading(rank_, bookmark_file_ ? &heading_attributes_ : nullptr);
      break;
    case Tag::kSeparator:
      collector_.separator();
      break;
    case Tag::kDescription:
      collector_.start_description();
      break;
    case Tag::kTerm:
      collector_.end_description();
      break;
    case Tag::kList:
      collector_.list(false);
      break;
    case Tag::kBase:
      if (href_seen_ && !collector_.base_settled()) {
        collector_.base(base_href_);
        settle_base();
      }
      break;
    case Tag::kRawText:
      raw_length_ = name_length_;
      std::memcpy(raw_name_, name_, raw_length_);
      raw_matched_ = 0;
      in_title_ = bookmark_file_ && std::memcmp(name_, "title", 5) == 0;
      title_length_ = 0;
      return State::kRawText;
    case Tag::kOther:
      break;
  }
  return State::kData;
}

}  // namespace parn
