// The reading rules of the DOS text streams stated once more, a byte at a
// time, for tests and fuzzers to compare the stream layer's readers against.
#ifndef TEST_SUPPORT_TEXT_MODEL_H_
#define TEST_SUPPORT_TEXT_MODEL_H_

#include <string>
#include <vector>

#include "text_stream/text_stream.h"

namespace test_support {

// The pieces that reading `bytes` line by line through a buffer of `size`
// bytes delivers, then "0" for the end of the file.
inline std::vector<std::string> model_pieces(const std::string& bytes, int size) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  for (;;) {
    std::string piece;
    bool ended_file = false;
    while (piece.size() < static_cast<std::size_t>(size - 1) && i < bytes.size()) {
      char c = bytes[i++];
      if (c == dos::kCarriageReturn) {
        if (i == bytes.size()) break;
        piece += bytes[i++];
        if (piece.back() == '\n') break;
        continue;
      }
      if (c == dos::kCtrlZ) {
        ended_file = piece.empty();
        break;
      }
      piece += c;
      if (c == '\n') break;
    }
    if (piece.empty()) break;
    pieces.push_back(piece);
    if (ended_file) break;
  }
  pieces.push_back("0");
  return pieces;
}

// True when the pieces `kept`, read with lines passed over, are `all` in
// order less some pieces in which no "<A" or "<H" stands, and both end alike.
// The last element of each is how the reading ended, not a piece.
inline bool kept_all_that_matter(const std::vector<std::string>& all,
                                 const std::vector<std::string>& kept) {
  auto holds_pair = [](const std::string& piece) {
    return piece.find("<A") != std::string::npos || piece.find("<H") != std::string::npos;
  };
  if (all.empty() || kept.empty() || all.back() != kept.back()) return false;
  const std::size_t all_pieces = all.size() - 1;
  std::size_t i = 0;
  for (std::size_t k = 0; k + 1 < kept.size(); ++k, ++i) {
    for (; i < all_pieces && all[i] != kept[k]; ++i) {
      if (holds_pair(all[i])) return false;
    }
    if (i == all_pieces) return false;
  }
  for (; i < all_pieces; ++i) {
    if (holds_pair(all[i])) return false;
  }
  return true;
}

}  // namespace test_support

#endif  // TEST_SUPPORT_TEXT_MODEL_H_
