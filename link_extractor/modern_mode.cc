#include "link_extractor/modern_mode.h"

#include <cstring>

#include "link_extractor/failures.h"
#include "link_extractor/html/page_reader.h"
#include "link_extractor/html/views.h"
#include "link_extractor/list_lines.h"
#include "text_stream/console.h"
#include "text_stream/format.h"

namespace parn {

namespace {

PageReader reader;

// Reads the next stretch of the page `in_name` into `text`, as
// dos::read_text() does, saying a failure.
int next_stretch(dos::Stream* in, const char* in_name, std::string_view* text) {
  // The tokenizer pays for each stretch: the CRs of CR LFs are taken out
  // rather than end them.
  const int got = dos::read_text(in, text, dos::CrLf::kTakenOut);
  if (got < 0) {
    dos::write_text(dos::messages(), "file read error (in)\n");
    say_why(in_name);
  }
  return got;
}

}  // namespace

int extract_modern(dos::Stream* in, const char* in_name, dos::Stream* out, dos::Stream* log, const WebUrl* base,
                   ListTree* tree) {
  ListLines<Markup::kEscaped> flat(out, log);
  // The first bytes say what the page is, so they are read first.
  static char head[kPrescanLength];
  std::size_t head_length = 0;
  std::string_view text;
  std::string_view rest;
  int got = 1;
  while (head_length < kPrescanLength && (got = next_stretch(in, in_name, &text)) > 0) {
    const std::size_t room = kPrescanLength - head_length;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(head + head_length, text.data(), n);
    head_length += n;
    rest = slice(text, n);
  }
  if (got < 0) return got;
  const PageSniff& page = reader.sniff(std::string_view(head, head_length));
  if (page.encoding == PageEncoding::kUtf16) {
    dos::write_text(dos::messages(), "UTF-16 page not read (in)\n");
    say_why(in_name,
            "the page is UTF-16, which parn does not read; convert it to UTF-8 first, as with iconv -f UTF-16 -t UTF-8");
    return -1;
  }
  if (tree) tree->begin(out, log, page.format);
  reader.begin(tree ? tree->sink() : &flat, base);
  reader.feed(slice(std::string_view(head, head_length), page.mark_length));
  reader.feed(rest);
  while (got > 0 && (got = next_stretch(in, in_name, &text)) > 0) reader.feed(text);
  reader.finish();
  return got;
}

}  // namespace parn
