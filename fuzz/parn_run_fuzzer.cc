// One whole run of parn over a fuzzed page, with the heading log, in each
// mode, the modern one with a page address (-b). The run succeeds (but for a
// UTF-16 page with -m, which is refused), leaves no file open, and:
//   - every line it writes is one line of the kind meant when sorv reads it:
//     one TAB, at most kLongestListLine bytes with its newline, either a link
//     whose URL does not begin with "#" or a heading's text, a TAB and
//     "#include=" alone; with -m, no text holds a raw "<" or ">" and no URL a
//     raw '"', "<" or ">", every "&" begins one of the five references of
//     markup, every line is UTF-8, and on a page without a <base> every URL
//     has a scheme unless the URL parser finds none in it;
//   - its list and log are, byte for byte, what scanning every piece of the
//     byte model's reading gives (passing over lines a block at a time
//     changes nothing), or with -m what the page's charset and the tokenizer
//     give on the pieces' texts, joined, in one piece; each line's fields made
//     safe by the rules of link_extractor/list_lines.h, stated once more here
//     a byte at a time (a character at a time for UTF-8);
//   - sorv reads that list as just those links and no include.
// The fuzz build's lines are short, so lines are cut often.
#include <cstdint>
#include <string>
#include <vector>

#include "bookmark_maker/sorv.h"
#include "fuzz/fuzz_support.h"
#include "link_extractor/html_scanner.h"
#include "link_extractor/html/html_tokenizer.h"
#include "link_extractor/list_lines.h"
#include "link_extractor/html/page_reader.h"
#include "link_extractor/parn.h"
#include "link_extractor/html/web_url.h"
#include "test_support/text_model.h"
#include "text_stream/console.h"
#include "text_stream/test_hooks.h"
#include "text_stream/text_stream.h"
#include "url_list/attributes.h"

namespace {

constexpr std::size_t kLongest = parn::kLongestListLine;
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The bytes that may follow each lead byte in UTF-8, as ranges: the second
// byte's, then the others'. A lead byte not here begins no character.
struct Lead {
  unsigned char first, last;  // the lead bytes
  unsigned char low, high;    // the second byte
  int length;
};
constexpr Lead kLeads[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
                           {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                           {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};

// How many bytes of `bytes` from `at` (at least 0x80 there) a decoder takes
// as one character or one U+FFFD; `whole` when they are a character.
std::size_t utf8_at(std::string_view bytes, std::size_t at, bool* whole) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  *whole = false;
  for (const Lead& lead : kLeads) {
    if (byte(at) < lead.first || byte(at) > lead.last) continue;
    std::size_t taken = 1;
    while (at + taken < bytes.size() && static_cast<int>(taken) < lead.length) {
      const unsigned char next = byte(at + taken);
      const bool fits = taken == 1 ? next >= lead.low && next <= lead.high : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      ++taken;
    }
    *whole = static_cast<int>(taken) == lead.length;
    return taken;
  }
  return 1;
}

// The forms a field's bytes take in a list line, one string for each byte,
// or with -m for each character and each reference the field holds.
std::vector<std::string> forms(std::string_view field, bool is_text, bool escaped) {
  std::vector<std::string> all;
  for (std::size_t at = 0; at < field.size(); ++at) {
    const char c = field[at];
    const std::size_t semicolon = field.substr(at, 6).find(';');
    const auto code = static_cast<unsigned char>(c);
    const bool breaks = c == '\t' || c == '\r' || c == '\n' || c == '\x1a';
    // -m writes a control character (C0, DEL, C1) as a space in a text and
    // as percent escapes in a URL.
    const bool c1 = code == 0xC2 && at + 1 < field.size() &&
                    static_cast<unsigned char>(field[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(field[at + 1]) < 0xA0;
    if (escaped && !breaks && (code < 0x20 || code == 0x7F || c1)) {
      std::string escapes;
      for (std::size_t i = 0; i < (c1 ? 2u : 1u); ++i) {
        const auto byte = static_cast<unsigned char>(field[at + i]);
        escapes += '%';
        escapes += "0123456789ABCDEF"[byte >> 4];
        escapes += "0123456789ABCDEF"[byte & 15];
      }
      all.push_back(is_text ? " " : escapes);
      if (c1) ++at;
    } else if (escaped && static_cast<unsigned char>(c) >= 0x80) {
      bool whole;
      const std::size_t taken = utf8_at(field, at, &whole);
      all.push_back(whole ? std::string(field.substr(at, taken)) : kReplacement);
      at += taken - 1;
    } else if (escaped && c == '&' && semicolon != field.npos) {
      all.push_back(std::string(field.substr(at, semicolon + 1)));  // a reference, whole
      at += semicolon;
    } else if (c == '\t' || c == '\r' || c == '\n' || c == '\x1a') {
      all.push_back(is_text ? " " : "");
    } else if (escaped && c == '<') {
      all.push_back("&lt;");
    } else if (escaped && c == '>') {
      all.push_back("&gt;");
    } else if (escaped && !is_text && c == '"') {
      all.push_back("&quot;");
    } else {
      all.push_back(std::string(1, c));
    }
  }
  return all;
}

// The forms, joined, as many as fit in `room` bytes.
std::string fitting(const std::vector<std::string>& forms, std::size_t room) {
  std::string joined;
  for (const std::string& form : forms) {
    if (joined.size() + form.size() > room) break;
    joined += form;
  }
  return joined;
}

std::string link_line(std::string_view text, std::string_view url, bool escaped) {
  const std::string safe_url = fitting(forms(url, false, escaped), kLongest - 2);
  return fitting(forms(text, true, escaped), kLongest - 2 - safe_url.size()) + "\t" + safe_url +
         "\r\n";
}

std::string heading_line(std::string_view text, bool escaped) {
  return fitting(forms(text, true, escaped), kLongest - 11) + "\t#include=\r\n";
}

// The list and log that reading `page` one piece at a time gives.
void expected_lists(const std::string& page, std::string* list, std::string* log) {
  std::vector<std::string> pieces = test_support::model_pieces(page, dos::kLineBufferSize);
  pieces.pop_back();  // how the reading ended
  for (const std::string& piece : pieces) {
    std::string line_text(piece.c_str());  // a NUL ends the text
    if (!line_text.empty() && line_text.back() == '\n') line_text.pop_back();
    std::string_view url;
    std::string_view text;
    if (parn::scan_anchor(line_text, &url, &text) == 0) {
      *list += link_line(text, url, false);
    } else if (parn::scan_heading(line_text, &text) == 0) {
      *list += heading_line(text, false);
      *log += heading_line(text, false);
    }
  }
}

// The list and log the modern mode's lines make, as strings.
struct Lists final : parn::LinkSink {
  std::string* list;
  std::string* log;
  Lists(std::string* list, std::string* log) : list(list), log(log) {}
  void link(std::string_view text, std::string_view url) override { *list += link_line(text, url, true); }
  void heading(int, std::string_view text) override {
    *list += heading_line(text, true);
    *log += heading_line(text, true);
  }
};

parn::PageReader reader;

// The page's address for -m.
constexpr char kBase[] = "http://fuzz.test/dir/page.html?q";
parn::WebUrl base;
char base_bytes[64];

// The list and log that the page's charset and the tokenizer give on the
// texts of the byte model's pieces, joined, in one piece. Returns false for
// a page that is not read (UTF-16).
bool expected_modern_lists(const std::string& page, std::string* list, std::string* log) {
  std::vector<std::string> pieces = test_support::model_pieces(page, dos::kLineBufferSize);
  pieces.pop_back();  // how the reading ended
  std::string joined;
  for (const std::string& piece : pieces) joined += piece.c_str();
  const parn::PageSniff& sniffed = reader.sniff(std::string_view(joined).substr(0, parn::kPrescanLength));
  if (sniffed.encoding == parn::PageEncoding::kUtf16) return false;
  Lists lists(list, log);
  reader.begin(&lists, &base);
  reader.feed(std::string_view(joined).substr(sniffed.mark_length));
  reader.finish();
  return true;
}

// Whether the -m run's URLs must come out with a scheme: the page has no
// <base>, which could make one of them no URL.
bool urls_have_schemes = false;

// Checks every line of `list` as sorv will read it; returns how many are
// links.
int check_lines(const std::string& list, bool escaped) {
  int links = 0;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = list.find("\r\n", at);
    fuzz::require(end != std::string::npos, "every line ends in CR LF");
    const std::string_view line(list.data() + at, end - at);
    at = end + 2;
    fuzz::require(line.find_first_of("\r\n\x1a") == line.npos, "no CR, LF or Ctrl-Z in a line");
    fuzz::require(line.size() + 1 <= kLongest, "sorv reads every line whole");
    const std::size_t tab = line.find('\t');
    fuzz::require(tab != line.npos && line.find('\t', tab + 1) == line.npos, "one TAB a line");
    const std::string_view title = line.substr(0, tab);
    const std::string_view href = line.substr(tab + 1);
    if (href.starts_with('#')) {
      fuzz::require(href == "#include=", "a directive is a placeholder alone");
    } else {
      ++links;
      fuzz::require(!escaped || href.find_first_of("\"<>") == href.npos,
                    "-m: no raw '\"', '<' or '>' in a URL");
    }
    fuzz::require(!escaped || title.find_first_of("<>") == title.npos,
                  "-m: no raw '<' or '>' in a text");
    if (!escaped) continue;
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (static_cast<unsigned char>(line[at]) < 0x80) continue;
      bool whole;
      at += utf8_at(line, at, &whole) - 1;
      fuzz::require(whole, "-m: every line is UTF-8");
    }
    fuzz::require_markup_references(line, "-m: every & begins a reference of markup");
    // An empty href, which a bookmark file keeps, is no URL.
    if (urls_have_schemes && !href.empty() && !href.starts_with('#') && !parn::starts_with_scheme(href)) {
      // A URL too long for the tokenizer is none to it, nor here; a line
      // that may have been cut (by up to a reference's length) holds what
      // may have been one.
      static char bytes[parn::kFieldLimit];
      parn::WebUrl parsed;
      parsed.bytes = bytes;
      parsed.capacity = sizeof bytes;
      fuzz::require(line.size() + 6 >= kLongest || !parn::parse_url(fuzz::with_markup_references_read(href), &base, &parsed),
                    "-m -b: a URL has a scheme unless it is none");
    }
  }
  return links;
}

// Makes a bookmark document of `list` with sorv and checks that it holds
// `links` links and nothing that came from another file.
void check_through_sorv(const std::string& list, int links) {
  test_support::write_file("list.txt", list);
  const char* argv[] = {"sorv", "list.txt", "book.htm", "-ns", "user"};
  fuzz::require(sorv::run(5, argv) == sorv::kExitSuccess, "sorv reads the list");
  dos::flush(dos::messages());
  const std::string book = test_support::read_file("book.htm");
  // Fields hold no newline, so what begins a line of the document is sorv's.
  int entries = 0;
  for (std::size_t at = 0; (at = book.find("\n <DT><A HREF=\"", at)) != book.npos; ++at) ++entries;
  fuzz::require(entries == links, "sorv reads each link line as one link");
  fuzz::require(book.find("\n<DT><H3>") == book.npos, "sorv includes no file");
}

// The link lines of the list tree whose top list is `name`, each folder's
// in place of its include line, in order; `depth` counts the lists above.
std::string tree_links(const std::string& name, int depth = 1) {
  const std::string list = test_support::read_file(name);
  std::string links;
  for (std::size_t at = 0, end; (end = list.find("\r\n", at)) != list.npos; at = end + 2) {
    std::string line = list.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    // A bookmark file's link and folder lines may end in attributes, which
    // must read as such; the flat list has none.
    const std::size_t second = line.find('\t', tab + 1);
    if (second != line.npos) {
      url_list::Attributes attributes;
      const bool folder = line.compare(tab + 1, 9, "#include=") == 0;
      fuzz::require(url_list::read_attributes(std::string_view(line).substr(second + 1),
                                              folder ? url_list::Holder::kFolder : url_list::Holder::kBookmark,
                                              &attributes),
                    "a tree's third field is attributes");
      line.resize(second);
    }
    const std::string href = line.substr(tab + 1);
    if (href == "#separator" || href == "#description" || href == "#title" || href == "#h1") continue;
    if (href.starts_with('#')) {
      fuzz::require(href.starts_with("#include=tree-") && depth < 8, "a tree's directive names a folder file");
      links += tree_links(href.substr(9), depth + 1);
    } else {
      links += line + "\r\n";
    }
  }
  return links;
}

// The link lines of a list.
std::string links_of(const std::string& list) {
  std::string links;
  for (std::size_t at = 0, end; (end = list.find("\r\n", at)) != list.npos; at = end + 2) {
    const std::string line = list.substr(at, end - at + 2);
    if (line[line.find('\t') + 1] != '#') links += line;
  }
  return links;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test_support::ScratchDirectory scratch;
  const std::string page(reinterpret_cast<const char*>(data), size);
  test_support::write_file("page.htm", page);
  const char* argv[] = {"parn", "page.htm", "out.txt", "-l", "h.log"};
  const int status = parn::run(5, argv);
  dos::flush(dos::messages());
  fuzz::require(status == parn::kExitSuccess, "the run succeeds");
  fuzz::require(dos::open_stream_count() == 0, "no file stays open");

  std::string list;
  std::string log;
  expected_lists(page, &list, &log);
  const std::string written = test_support::read_file("out.txt");
  check_through_sorv(written, check_lines(written, false));
  fuzz::require(list == written, "the list is the line-by-line list");
  fuzz::require(log == test_support::read_file("h.log"), "the log is the line-by-line log");

  // The modern mode reads the texts of the same lines, joined, as one page.
  const char* modern_argv[] = {"parn", "page.htm", "out.txt", "-m", "-b", kBase, "-l", "h.log"};
  const int modern_status = parn::run(8, modern_argv);
  dos::flush(dos::messages());
  base.bytes = base_bytes;
  base.capacity = sizeof base_bytes;
  fuzz::require(parn::parse_url(kBase, nullptr, &base), "the base parses");
  std::string modern_list;
  std::string modern_log;
  if (!expected_modern_lists(page, &modern_list, &modern_log)) {
    fuzz::require(modern_status == parn::kExitFailure, "a UTF-16 page is refused");
    return 0;
  }
  fuzz::require(modern_status == parn::kExitSuccess, "the modern run succeeds");
  std::string lowered(page);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  urls_have_schemes = lowered.find("base") == lowered.npos;
  const std::string modern_written = test_support::read_file("out.txt");
  check_through_sorv(modern_written, check_lines(modern_written, true));
  fuzz::require(modern_list == modern_written, "-m lists the joined texts' links");
  fuzz::require(modern_log == test_support::read_file("h.log"), "-m logs the joined texts' headings");

  // As a tree, the same links in the same order, and sorv reads them all.
  const char* tree_argv[] = {"parn", "page.htm", "tree.txt", "-m", "-b", kBase, "-t"};
  fuzz::require(parn::run(7, tree_argv) == parn::kExitSuccess, "the tree's run succeeds");
  dos::flush(dos::messages());
  fuzz::require(dos::open_stream_count() == 0, "no file of the tree stays open");
  const std::string links = links_of(modern_written);
  fuzz::require(tree_links("tree.txt") == links, "the tree holds the list's links in order");
  const char* sorv_argv[] = {"sorv", "tree.txt", "book.htm", "-ns", "user"};
  fuzz::require(sorv::run(5, sorv_argv) == sorv::kExitSuccess, "sorv reads the tree");
  dos::flush(dos::messages());
  const std::string book = test_support::read_file("book.htm");
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = book.find("\n <DT><A HREF=\"", at)) != book.npos; ++at) ++entries;
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = links.find("\r\n", at)) != links.npos; at += 2) ++lines;
  fuzz::require(entries == lines, "sorv reads each link of the tree as one link");
  return 0;
}
