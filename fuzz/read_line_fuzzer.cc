// The line readers on any bytes. The exact reader, through any buffer size
// from 2 up, and the view reader, which takes lines in place, both give the
// pieces the byte model gives, none longer than size - 1; a view's text ends
// at its first NUL and its mark is the text's first mark byte ('<', TAB, or
// a newline, which marks nothing); passing over lines loses none that holds
// "<A" or "<H"; read_text gives the lines' texts joined, whether it takes out
// the CRs of CR LFs or ends its stretches there.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "test_support/text_model.h"
#include "text_stream/test_hooks.h"
#include "text_stream/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test_support::ScratchDirectory scratch;
  if (size < 3) return 0;
  const bool views = data[2] & 2;
  const int buffer_size = views ? dos::kLineBufferSize : 2 + ((data[0] | data[1] << 8) % 4096);
  const bool skipping = data[2] & 1;
  // A TAB or a newline as the mark takes the short path for plain lines; a
  // '<' takes the long one.
  const char mark = "<\t\n<"[(data[2] >> 2) & 3];
  const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  test_support::write_file("in", bytes);

  std::vector<std::string> pieces;
  std::vector<char> line(buffer_size);
  dos::Line view;
  dos::Stream* in = dos::open_read("in");
  fuzz::require(in != nullptr, "the file opens");
  int got;
  do {
    if (skipping) dos::skip_lines_without(in, '<', 'A', 'H');
    if (views) {
      got = dos::read_line(in, &view, mark);
      if (got > 0) {
        pieces.emplace_back(view.bytes, view.length);
        if (view.newline) pieces.back() += '\n';
        fuzz::require(static_cast<std::size_t>(got) == pieces.back().size(),
                      "a view's bytes and newline are what it delivers");
        fuzz::require(view.text_length == std::min(pieces.back().find('\0'), view.length),
                      "a view's text ends at its first NUL");
        const std::size_t first_mark = mark == '\n' ? std::string::npos : pieces.back().find(mark);
        fuzz::require(view.mark == std::min(first_mark, view.text_length),
                      "the mark is the text's first mark byte");
      }
    } else {
      got = dos::copy_line(in, line.data(), buffer_size);
      fuzz::require(got < 0 || line[got] == '\0', "a piece is zero-terminated");
      if (got > 0) pieces.emplace_back(line.data(), got);
    }
    fuzz::require(got <= buffer_size - 1, "a piece holds at most size - 1 bytes");
    if (got <= 0) pieces.push_back(std::to_string(got));
  } while (got > 0);
  const int again = views ? dos::read_line(in, &view) : dos::copy_line(in, line.data(), buffer_size);
  fuzz::require(again == got, "the end is sticky");
  fuzz::require(dos::close(in) == 0, "closing a reader succeeds");
  fuzz::require(dos::open_stream_count() == 0, "no stream stays open");

  const std::vector<std::string> expected = test_support::model_pieces(bytes, buffer_size);
  if (views && !skipping) {
    // The stretches of read_text() are the texts of the lines, joined.
    std::string joined;
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
      joined += expected[i].substr(0, expected[i].find('\0'));
    }
    // So are they with the CRs of CR LFs taken out, the first byte
    // choosing how.
    const dos::CrLf cr_lf = bytes.empty() || bytes[0] & 1 ? dos::CrLf::kTakenOut : dos::CrLf::kEndsStretch;
    std::string texts;
    std::string_view text;
    in = dos::open_read("in");
    int n;
    while ((n = dos::read_text(in, &text, cr_lf)) > 0) texts += text;
    dos::close(in);
    fuzz::require(n == std::stoi(expected.back()) && texts == joined,
                  "read_text gives the texts of the lines, joined");
  }
  if (skipping) {
    fuzz::require(test_support::kept_all_that_matter(expected, pieces),
                  "passing over lines keeps every line with a pair");
  } else {
    fuzz::require(pieces == expected, "the pieces are the byte model's");
  }
  return 0;
}
