#include "bookmark_maker/list_writer.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "bookmark_maker/list_line.h"
#include "bookmark_maker/test_hooks.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/plain_lines.h"
#include "text_stream/same_file.h"
#include "util/bits_avx2_internal.h"
#include "util/byte_search.h"
#include "util/vector_build.h"

namespace sorv {

namespace {

// A raw HTML line. It is written for many lines, so it stands here once
// rather than as a literal built at each call.
constexpr dos::Format kRawHtml = "%s\n";

// The entries of a browser's bookmarks: a link or a folder heading with its
// attributes between these parts, a separator and a description.
constexpr dos::Format kAttributedLinkStart = " <DT><A HREF=\"%s\"";
constexpr dos::Format kAttributedLinkEnd = ">%s</A>\n";
constexpr char kFolderStart[] = "<DT><H3";
constexpr dos::Format kFolderEnd = ">%s</H3>\n";
constexpr dos::Format kAttribute = " %s=\"%s\"";
constexpr char kSeparatorEntry[] = "<HR>\n";
constexpr dos::Format kDescriptionEntry = "<DD>%s\n";

// What the top-level list may name the document with, its title and its
// heading, each cut at a character's end to fit; with the user the command
// line names, if any, which comes before them.
constexpr std::size_t kDocumentTitleSize = 1024;
struct DocumentName {
  char bytes[kDocumentTitleSize];
  std::size_t length = 0;
  bool named = false;

  std::string_view view() const { return {bytes, length}; }
  void take(std::string_view text) {
    std::size_t length_taken = text.size();
    if (length_taken > sizeof bytes) {
      length_taken = sizeof bytes;
      // Not in the middle of a UTF-8 sequence.
      while (length_taken > 0 && (static_cast<unsigned char>(text[length_taken]) & 0xC0) == 0x80) {
        --length_taken;
      }
    }
    std::memcpy(bytes, text.data(), length_taken);
    length = length_taken;
    named = true;
  }
};
const char* command_line_user = nullptr;
DocumentName document_title;
DocumentName document_heading;

const char* document_name = "";
const DocumentFormat* document_format = &kPlainDocument;
bool document_refused = false;  // an include named it, or a list was cut short
int include_depth = 0;  // lists being written, one inside the other
long lines_refused = 0;  // lines said to be bad or in error, in every list
long lines_described = 0;  // of those, the ones whose reason was asked for

// How many refused lines have their reason said on the warnings stream, at
// most, in a run; the rest are numbered on the messages stream and counted.
// Each reason said costs a write of its own, and of the messages before it.
constexpr long kMostLinesDescribed = 100;

// The lists being written, the top-level list first: each one's name as
// written, the number of the line it is at, and the folder of the file
// opened for it ("" for the current directory, else up to its last '/'),
// from which the relative names of its include lines are opened when the
// current directory has no such file.
constexpr int kPathSize = PATH_MAX;
struct ListInWriting {
  const char* name;
  long line_number;
  char folder[kPathSize];
};
ListInWriting lists_in_writing[kMaxIncludeDepth];

// The folder of the file open_list() opened last, which write_list() takes
// for the list it accepts.
char opened_folder[kPathSize];

// A number with its thousands grouped by commas, as the messages show the
// line limit: "1,048,575".
struct GroupedDecimal {
  char text[32] = {};
  explicit constexpr GroupedDecimal(long number) {
    char digits[24] = {};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    int at = 0;
    for (int i = count - 1; i >= 0; --i) {
      text[at++] = digits[i];
      if (i > 0 && i % 3 == 0) text[at++] = ',';
    }
  }
};
// The most bytes a list line may hold, its newline counted.
constexpr GroupedDecimal kLongestLine(dos::kLineBufferSize - 1);

// Starts a message on the warnings stream about the line the innermost list
// is at ("sorv: links.txt:4: ") and returns true, for the first
// kMostLinesDescribed lines of the run; for the one after them says that no
// more are described; then returns false.
bool begin_line_complaint() {
  ++lines_described;
  if (lines_described > kMostLinesDescribed) {
    if (lines_described == kMostLinesDescribed + 1) {
      dos::write_format(dos::warnings(),
                        "sorv: more than %d lines refused: the rest are counted, their reasons "
                        "not said\n",
                        {kMostLinesDescribed});
    }
    return false;
  }
  const ListInWriting& list = lists_in_writing[include_depth - 1];
  dos::write_format(dos::warnings(), "sorv: %s:%d: ", {list.name, list.line_number});
  return true;
}

// Why a bad line was refused, for the line it was read as.
const char* bad_line_reason(const dos::Line& line, bool too_long) {
  if (too_long) return nullptr;  // said with the limit, below
  if (line.text_length != line.length) return "a NUL byte in the line ends its text";
  if (line.mark >= line.text_length) return "no TAB between the title and the URL";
  return nullptr;  // no newline after it: write_list() says which case
}

// Why apply_directive() refused its last directive, said once the line
// number is known.
enum class Refusal : unsigned char { kNone, kUnknownDirective, kRawHtml, kCannotOpen, kTooDeep,
                                     kIsDocument, kMisplacedTitle };
Refusal last_refusal = Refusal::kNone;
int refusal_error = 0;              // errno of a list that could not be opened
const char* refusal_folder = "";    // the folder looked in besides, "" when none
std::string_view refused_href;

void say_refusal() {
  if (!begin_line_complaint()) return;
  dos::Stream* warnings = dos::warnings();  // which shows the messages first
  switch (last_refusal) {
    case Refusal::kUnknownDirective:
      dos::write_format(warnings,
                        "%s is not a directive (#include=, #comment, #html)\n",
                        {refused_href});
      break;
    case Refusal::kRawHtml:
      dos::write_format(warnings, "%s is not written in %s\n",
                        {refused_href, document_format->description});
      break;
    case Refusal::kCannotOpen:
      if (*refusal_folder) {
        dos::write_format(warnings, "%s: %s, here or in %s\n",
                          {refused_href, std::strerror(refusal_error), refusal_folder});
      } else {
        dos::write_format(warnings, "%s: %s\n", {refused_href, std::strerror(refusal_error)});
      }
      break;
    case Refusal::kTooDeep:
      dos::write_format(warnings, "%s: more than %d lists one inside the other\n",
                        {refused_href, kMaxIncludeDepth});
      break;
    case Refusal::kIsDocument:
      dos::write_format(warnings, "%s is the document being written\n", {refused_href});
      break;
    case Refusal::kMisplacedTitle:
      dos::write_format(warnings,
                        "%s names the document only on the first lines of the top-level list\n",
                        {refused_href});
      break;
    case Refusal::kNone:
      dos::write_text(warnings, "refused\n");
      break;
  }
}

// Writes each attribute the line holds as ` NAME="value"`, in the order a
// browser writes them.
void write_attributes(dos::Stream* out, const url_list::Attributes& attributes) {
  for (int i = 0; i < url_list::kAttributeCount; ++i) {
    if (attributes.has(i)) {
      dos::write_fields<kAttribute>(out, url_list::kAttributeNames[i].name, attributes.value(i));
    }
  }
}

// Writes a link, with its attributes when it has any and the document
// writes them.
void write_link(dos::Stream* out, std::string_view title, std::string_view href,
                const url_list::Attributes& attributes) {
  if (document_format->attributes && attributes.any) {
    dos::write_fields<kAttributedLinkStart>(out, href);
    write_attributes(out, attributes);
    dos::write_fields<kAttributedLinkEnd>(out, title);
    return;
  }
  dos::write_format(out, *document_format->link_entry, {href, title});
}

// Reads the next line of a list. A line longer than the line buffer comes
// in pieces, of which only the first is delivered: the rest are passed over,
// so that no piece of a line is ever taken for a line, and `too_long` is
// set. Returns what the first read returned; the end of the file or an
// error met in passing over is returned by the next read.
int read_list_line(dos::Stream* list, dos::Line* line, bool* too_long) {
  const int got = dos::read_line(list, line, url_list::kFieldSeparator);
  *too_long = got == dos::kLineBufferSize - 1 && !line->newline;
  if (*too_long) {
    dos::Line rest;
    while (dos::read_line(list, &rest) > 0 && !rest.newline) {
    }
  }
  return got;
}

// Carries out one list line: a link, a directive, or a line said to be bad,
// with why on the warnings stream. Returns true when the line was refused
// for having no newline after its TAB, which write_list() explains once it
// knows whether the line was the last.
bool write_line(dos::Stream* out, const dos::Line& line, bool too_long, long line_number) {
  std::string_view title;
  std::string_view href;
  url_list::Attributes attributes;
  lists_in_writing[include_depth - 1].line_number = line_number;
  if (too_long || split_list_line(line, &title, &href, &attributes) != 0) {
    dos::write_format(dos::messages(), "line #%d: bad format\n", {line_number});
    ++lines_refused;
    const char* reason = bad_line_reason(line, too_long);
    if (!too_long && !reason) return true;
    if (!begin_line_complaint()) return false;
    if (too_long) {
      dos::write_format(dos::warnings(), "line longer than %s bytes\n", {kLongestLine.text});
    } else {
      dos::write_format(dos::warnings(), "%s\n", {reason});
    }
  } else if (href.starts_with(url_list::kDirectiveMark)) {
    if (apply_directive(out, title, href, attributes) < 0) {
      dos::write_format(dos::messages(), "line #%d: error\n", {line_number});
      ++lines_refused;
      say_refusal();
    }
  } else {
    write_link(out, title, href, attributes);
  }
  return false;
}

// Lines taken at once from the list's buffer.
constexpr int kLinesAtOnce = 1024;

// The loop of write_list() for a run of plain lines, the common ones, taken
// many at a time, built for the document format `kFormat`: a link, a comment
// and a raw HTML line are written as write_line() writes them, with no split
// (the fields of a plain line are whole, and a line with a second TAB, which
// may hold attributes, is none) and into room kept in the document's
// buffer; any other line goes to write_line(). Returns how many
// lines it took, 0 when the next line is not plain, with `*line_number`
// moved past them.
template <std::uint64_t (*kControlBits)(const char*), const DocumentFormat& kFormat>
[[gnu::always_inline]] inline int write_plain_lines(dos::Stream* list, dos::Stream* out,
                                                    long* line_number) {
  dos::Room room;
  long number = *line_number;
  const int taken = dos::take_plain_lines<kControlBits, true>(
      list, url_list::kFieldSeparator, kLinesAtOnce,
      [&](char* bytes, std::size_t length, std::size_t tab) {
        const bool split = tab < length;
        const std::string_view title(bytes, tab);
        const std::string_view href(bytes + tab + 1, split ? length - tab - 1 : 0);
        if (split && !href.starts_with(url_list::kDirectiveMark)) {
          room = dos::write_fields_in_blocks<*kFormat.link_entry>(out, room, href, title);
        } else if (split && href == url_list::kCommentDirective) {
          // skipped, as apply_directive() skips it
        } else if (kFormat.raw_html && split && href == url_list::kHtmlDirective) {
          room = dos::write_fields_in_blocks<kRawHtml>(out, room, title);
        } else {
          dos::give_back(out, room);
          room = dos::Room();
          dos::Line plain;
          plain.bytes = bytes;
          plain.length = plain.text_length = length;
          plain.mark = tab;
          plain.newline = true;
          write_line(out, plain, false, number);  // whole, so never unended
        }
        ++number;
      });
  dos::give_back(out, room);
  *line_number = number;
  return taken;
}

// write_plain_lines() built for each vector unit and each document format,
// and its plain twin, which writes none and leaves every line to go one at
// a time.
template <const DocumentFormat& kFormat>
int write_plain_lines_sse2(dos::Stream* list, dos::Stream* out, long* line_number) {
  return write_plain_lines<util::control_bits, kFormat>(list, out, line_number);
}
#if defined(UTIL_HAS_AVX2)
template <const DocumentFormat& kFormat>
__attribute__((target("avx2"))) int write_plain_lines_avx2(dos::Stream* list, dos::Stream* out,
                                                           long* line_number) {
  return write_plain_lines<util::control_bits_avx2, kFormat>(list, out, line_number);
}
#else
template <const DocumentFormat& kFormat>
constexpr int (*write_plain_lines_avx2)(dos::Stream*, dos::Stream*, long*) = nullptr;
#endif
int write_no_plain_lines(dos::Stream*, dos::Stream*, long*) { return 0; }

using PlainLinesWriter = int (*)(dos::Stream* list, dos::Stream* out, long* line_number);

// The vector builds of write_plain_lines() for each of kDocumentFormats, in
// its order.
struct PlainLinesBuilds {
  PlainLinesWriter sse2;
  PlainLinesWriter avx2;
};
template <std::size_t... kIndex>
constexpr std::array<PlainLinesBuilds, sizeof...(kIndex)> builds_for(
    std::index_sequence<kIndex...>) {
  return {{{write_plain_lines_sse2<*kDocumentFormats[kIndex]>,
            write_plain_lines_avx2<*kDocumentFormats[kIndex]>}...}};
}
constexpr auto kPlainLinesBuilds = builds_for(std::make_index_sequence<std::size(kDocumentFormats)>());

// The build `which` of write_plain_lines() for `format`, null when the
// processor cannot run it.
PlainLinesWriter plain_lines_writer_for(util::VectorBuild which, const DocumentFormat& format) {
  for (std::size_t i = 0; i < std::size(kDocumentFormats); ++i) {
    if (kDocumentFormats[i] == &format) {
      return util::choose_build<PlainLinesWriter>(which, write_no_plain_lines,
                                                  kPlainLinesBuilds[i].sse2,
                                                  kPlainLinesBuilds[i].avx2);
    }
  }
  return write_no_plain_lines;  // a format of no build goes a line at a time
}

// The build asked for, and the one write_list() uses, for the document
// begun.
util::VectorBuild plain_lines_build = util::VectorBuild::kWidest;
PlainLinesWriter plain_lines_writer = plain_lines_writer_for(plain_lines_build, kPlainDocument);

}  // namespace

bool write_plain_lines_with(util::VectorBuild which) {
  const PlainLinesWriter chosen = plain_lines_writer_for(which, *document_format);
  if (!chosen) return false;
  plain_lines_build = which;
  plain_lines_writer = chosen;
  return true;
}

void begin_document(const char* output_name, const DocumentFormat& format, const char* user) {
  document_name = output_name;
  command_line_user = user;
  document_title.named = document_heading.named = false;
  document_format = &format;
  plain_lines_writer = plain_lines_writer_for(plain_lines_build, format);
  document_refused = false;
  lines_refused = 0;
  lines_described = 0;
}

bool document_is_refused() { return document_refused; }

long refused_line_count() { return lines_refused; }

namespace {

// The part of `path` up to and including its last '/', "" when it has none.
void take_folder(const char* path, char* folder) {
  const char* slash = std::strrchr(path, '/');
  const std::size_t length = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
}

// Opens a list, past its byte order mark, and notes its folder. Returns
// null, with errno saying why, when it cannot be opened.
dos::Stream* open_list_file(const char* path) {
  errno = 0;
  dos::Stream* list = dos::open_read(path);
  if (!list) {
    if (errno == 0) errno = EISDIR;  // opened, but a directory
    return nullptr;
  }
  while (*path == ' ') ++path;
  take_folder(path, opened_folder);
  dos::skip_byte_order_mark(list);
  return list;
}

// The name of an include line looked for in the folder of the list that
// holds the line, when it is a relative name and that list is not in the
// current directory: its place in `path`, or null.
const char* in_including_folder(const char* name, char* path) {
  while (*name == ' ') ++name;
  if (include_depth == 0 || *name == '/' || *name == '\0') return nullptr;
  const char* folder = lists_in_writing[include_depth - 1].folder;
  const std::size_t folder_length = std::strlen(folder);
  const std::size_t name_length = std::strlen(name);
  if (folder_length == 0 || folder_length + name_length >= kPathSize) return nullptr;
  std::memcpy(path, folder, folder_length);
  std::memcpy(path + folder_length, name, name_length + 1);
  return path;
}

// Opens the list that an include line names, `name` as written: from the
// current directory, and when that holds no such file and the name is
// relative, from the folder of the list that holds the line. Reading the
// document while it is written would copy it into itself, so whichever file
// is to be opened must not be the document. Returns null when none is
// opened, with last_refusal saying why.
dos::Stream* open_included(const char* name) {
  static char beside[kPathSize];
  // Only the top list may be standard input: an include line's "-" is the
  // file of that name, as " -" always was.
  const char* path = std::strcmp(name, dos::kStandardStream) == 0 ? "./-" : name;
  for (bool looked_beside = false;; looked_beside = true) {
    if (dos::same_file(path, document_name)) {
      last_refusal = Refusal::kIsDocument;
      return nullptr;
    }
    dos::Stream* list = open_list_file(path);
    if (list) return list;
    if (!looked_beside) refusal_error = errno;
    refusal_folder = looked_beside ? lists_in_writing[include_depth - 1].folder : "";
    const bool missing = refusal_error == ENOENT || refusal_error == ENOTDIR;
    if (looked_beside || !missing || !(path = in_including_folder(name, beside))) break;
  }
  last_refusal = Refusal::kCannotOpen;
  return nullptr;
}

}  // namespace

dos::Stream* open_list(const char* list_name) {
  dos::Stream* list = open_list_file(list_name);
  if (!list) {
    const int error = errno;
    dos::write_format(dos::messages(), "%s: file open error\n", {list_name});
    dos::write_format(dos::warnings(), "sorv: %s: %s\n", {list_name, std::strerror(error)});
  }
  return list;
}

namespace {

// Takes the line, when it names the document (a title line or a heading
// line, whole), and returns true; false for any other, which is left as it
// stands for write_line().
bool takes_document_name(const dos::Line& line, bool too_long) {
  if (too_long || !line.newline || line.text_length != line.length || line.mark >= line.length) {
    return false;
  }
  const std::string_view title(line.bytes, line.mark);
  const std::string_view href(line.bytes + line.mark + 1, line.length - line.mark - 1);
  if (href == url_list::kTitleDirective) {
    document_title.take(title);
  } else if (href == url_list::kHeadingDirective) {
    document_heading.take(title);
  } else {
    return false;
  }
  return true;
}

// The top of the top-level list's block: the lines that name the user or
// the document, as the format has them, then the block's start. The user
// the command line names comes first, then the list's title and heading
// (each standing for the other when the list names only one), then the
// user "somebody".
void begin_top_block(dos::Stream* out) {
  const DocumentFormat& format = *document_format;
  const bool listed = !command_line_user && format.listed_title &&
                      (document_title.named || document_heading.named);
  if (listed) {
    const DocumentName& title = document_title.named ? document_title : document_heading;
    const DocumentName& heading = document_heading.named ? document_heading : document_title;
    dos::write_format(out, *format.listed_title, {title.view()});
    dos::write_format(out, *format.listed_heading, {heading.view()});
  } else {
    const char* user = command_line_user ? command_line_user : kDefaultUserName;
    for (const dos::Format* line : format.user_lines) dos::write_format(out, *line, {user});
  }
  dos::write_text(out, "<DL><P>\n");
}

}  // namespace

int write_list(dos::Stream* list, const char* list_name, dos::Stream* out,
               const char* folder_heading, const url_list::Attributes* folder_attributes) {
  dos::Stream* console = dos::messages();
  if (include_depth == kMaxIncludeDepth) {
    dos::close(list);
    dos::write_format(console, "too many #include (called from (%d))\n",
                      {include_depth});
    return -1;
  }
  ListInWriting& self = lists_in_writing[include_depth];
  self.name = list_name;
  self.line_number = 0;
  std::memcpy(self.folder, opened_folder, std::strlen(opened_folder) + 1);
  ++include_depth;
  dos::write_format(console, "(%d) %s: processing...\n",
                    {include_depth, list_name});
  if (folder_heading) {
    if (folder_attributes && document_format->attributes && folder_attributes->any) {
      dos::write_text(out, kFolderStart);
      write_attributes(out, *folder_attributes);
      dos::write_fields<kFolderEnd>(out, std::string_view(folder_heading));
    } else {
      dos::write_format(out, "<DT><H3>%s</H3>\n", {std::string_view(folder_heading)});
    }
  }
  // The top-level list's first lines may name the document, which its
  // frame names before the block: they are read first, one at a time.
  bool naming = include_depth == 1;
  if (!naming) dos::write_text(out, "<DL><P>\n");

  // Each line is split where it was read, in the list's own stream, so the
  // fields of an include line stay put while the included list is read.
  // Runs of plain lines are written many at a time; any other line comes
  // alone.
  // A line refused for having no newline after its TAB is the last line,
  // or one that a Ctrl-Z ended; which, the next read tells.
  long line_number = 1;
  long unended = 0;  // the number of such a line, until it is explained
  const auto explain_unended = [&](const char* reason) {
    if (unended == 0) return;
    self.line_number = unended;
    unended = 0;
    if (begin_line_complaint()) dos::write_format(dos::warnings(), "%s\n", {reason});
  };
  int got;
  for (;;) {
    if (!naming && plain_lines_writer(list, out, &line_number) > 0) {
      explain_unended("a Ctrl-Z ends the line before its newline");
      continue;
    }
    dos::Line line;
    bool too_long;
    if ((got = read_list_line(list, &line, &too_long)) <= 0) break;
    explain_unended("a Ctrl-Z ends the line before its newline");
    if (naming) {
      if (takes_document_name(line, too_long)) {
        ++line_number;
        continue;
      }
      naming = false;
      begin_top_block(out);
    }
    if (write_line(out, line, too_long, line_number)) unended = line_number;
    ++line_number;
  }
  if (got < 0) {
    // The stream remembers that a read failed, not why.
    explain_unended("a Ctrl-Z ends the line before its newline");
    dos::write_format(console, "%s: file read error\n", {list_name});
    dos::write_format(dos::warnings(), "sorv: %s: could not be read to its end\n", {list_name});
    document_refused = true;
  }
  explain_unended("the last line has no newline");
  if (naming) begin_top_block(out);

  dos::write_text(out, "</DL><P>\n");
  dos::write_format(console, "(%d) %s: done!\n", {include_depth, list_name});
  dos::close(list);
  --include_depth;
  return 0;
}

int apply_directive(dos::Stream* out, std::string_view title, std::string_view href,
                    const url_list::Attributes& attributes) {
  last_refusal = Refusal::kNone;
  if (href.starts_with(url_list::kIncludeDirective)) {
    const std::string_view included = href.substr(url_list::kIncludeDirective.size());
    if (included.empty()) return 0;  // a placeholder not yet completed
    refused_href = included;
    dos::Stream* list = open_included(included.data());
    if (!list) {
      if (last_refusal == Refusal::kIsDocument) {
        dos::write_format(dos::messages(), "%s: bad file name(in/out)\n", {included});
        document_refused = true;
      } else {
        dos::write_format(dos::messages(), "%s: file open error\n", {included});
      }
      return -1;
    }
    const int written = write_list(list, included.data(), out, title.data(), &attributes);
    if (written < 0) last_refusal = Refusal::kTooDeep;
    return written;
  }
  if (href == url_list::kCommentDirective) return 0;
  refused_href = href;
  if (href == url_list::kHtmlDirective) {
    if (document_format->raw_html) {
      dos::write_fields<kRawHtml>(out, title);
      return 0;
    }
    last_refusal = Refusal::kRawHtml;
    return -1;
  }
  if (href == url_list::kSeparatorDirective) {
    dos::write_text(out, kSeparatorEntry);
    return 0;
  }
  if (href == url_list::kDescriptionDirective) {
    dos::write_fields<kDescriptionEntry>(out, title);
    return 0;
  }
  if (href == url_list::kTitleDirective || href == url_list::kHeadingDirective) {
    last_refusal = Refusal::kMisplacedTitle;
    return -1;
  }
  last_refusal = Refusal::kUnknownDirective;
  return -1;
}

}  // namespace sorv
