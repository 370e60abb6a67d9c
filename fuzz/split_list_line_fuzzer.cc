// split_list_line on any line as the reader delivers it: the title is what
// stands before the first TAB of the text, the href what stands after it up
// to the newline, and a refusal means the TAB or the newline is missing, or
// a NUL cut the text short; an include line's fields are zero-terminated,
// any other line is left as it stands.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "bookmark_maker/list_line.h"
#include "fuzz/fuzz_support.h"
#include "text_stream/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A line in place: the bytes up to the first newline, which an LF or a CR
  // LF makes.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string::npos) bytes.resize(newline + 1);
  const std::string original = bytes;
  dos::Line line;
  line.bytes = bytes.data();
  line.newline = newline != std::string::npos;
  line.length = bytes.size() - line.newline - (bytes.ends_with("\r\n") ? 1 : 0);
  line.text_length = std::min(bytes.find('\0'), line.length);
  line.mark = std::min(bytes.find('\t'), line.text_length);
  const std::string_view text(original.data(), line.length);
  std::string_view title;
  std::string_view href;
  url_list::Attributes attributes;

  const int result = sorv::split_list_line(line, &title, &href, &attributes);
  const std::size_t tab = text.find('\t');
  if (!line.newline || text.find('\0') != text.npos || tab == text.npos) {
    fuzz::require(result == -1, "a line without TAB or newline, or with a NUL, is refused");
    return 0;
  }
  fuzz::require(result == 0, "a line with both is split");
  fuzz::require(text.substr(0, tab) == title, "the title stands before the first TAB");
  bool attributed = false;
  for (int i = 0; i < url_list::kAttributeCount; ++i) attributed |= attributes.has(i);
  if (attributed) {
    const std::string_view rest = text.substr(tab + 1);
    fuzz::require(rest.substr(0, href.size()) == href && rest[href.size()] == '\t',
                  "attributes follow the href field's second TAB");
    url_list::Attributes again;
    fuzz::require(url_list::read_attributes(rest.substr(href.size() + 1),
                                            href.starts_with('#') ? url_list::Holder::kFolder
                                                                  : url_list::Holder::kBookmark,
                                            &again),
                  "what follows it is read as attributes");
    for (int i = 0; i < url_list::kAttributeCount; ++i) {
      if (!attributes.has(i)) continue;
      const std::string_view value = attributes.value(i);
      fuzz::require(value.find_first_of("\"<>") == value.npos, "no value holds a quote or markup");
    }
  } else {
    fuzz::require(text.substr(tab + 1) == href, "the href runs from the TAB to the newline");
  }
  fuzz::require(title.data() == line.bytes && href.data() == line.bytes + tab + 1,
                "the fields stand in the line");
  if (href.starts_with("#include=")) {
    fuzz::require(title.data()[title.size()] == '\0' && href.data()[href.size()] == '\0',
                  "an include line's fields are zero-terminated in place");
  } else {
    fuzz::require(bytes == original, "any other line is left as it stands");
  }
  return 0;
}
