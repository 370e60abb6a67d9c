#include "bookmark_maker/sorv.h"

#include <cerrno>
#include <cstring>

#include "bookmark_maker/document_format.h"
#include "bookmark_maker/list_writer.h"
#include "text_stream/text_stream.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/same_file.h"

namespace sorv {

namespace {

constexpr char kHeaderFile[] = "sorv_hdr.htm";
constexpr char kFooterFile[] = "sorv_ftr.htm";

// Copies the header or footer file, when there is one, into the document
// through the text-file rules, and says so on the messages stream. Returns
// 0, or -1 when the file could not be read to its end.
int copy_frame_file(const char* name, const char* enabled_message,
                    dos::Stream* out) {
  dos::Stream* frame = dos::open_read(name);
  if (!frame) return 0;
  dos::Stream* console = dos::messages();
  dos::write_text(console, enabled_message);
  dos::Line line;
  int got;
  while ((got = dos::read_line(frame, &line)) > 0) {
    dos::write_bytes(out, line.bytes, line.length);
    if (line.newline) dos::write_text(out, "\n");
  }
  if (got < 0) {
    dos::write_format(console, "%s: file read error\n", {name});
    dos::write_format(dos::warnings(), "sorv: %s: could not be read to its end\n", {name});
  }
  dos::close(frame);
  return got < 0 ? -1 : 0;
}

constexpr char kUsage[] =
    "usage:\tsorv [URLlist] [outfile] [-ns [username]])\n"
    "\tsorv --help | --version\n";

constexpr char kHelp[] =
    "sorv turns a URL list, and the lists its include lines name, into a\n"
    "bookmark document: a plain HTML page, or a Netscape bookmark file that\n"
    "browsers import.\n"
    "\n"
    "usage:\tsorv URLlist outfile [-ns [username]]\n"
    "\tsorv --help | --version\n"
    "\n"
    "  URLlist     the list to read (a title, a TAB and a URL a line, as parn\n"
    "              writes it); - is standard input\n"
    "  outfile     the document to write; - is standard output\n"
    "  -ns         write a Netscape bookmark file instead of a plain page\n"
    "  username    after -ns: the name in its title (when none, the list's\n"
    "              #title line names it, else somebody)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "A line \"Folder<TAB>#include=more.txt\" makes the list more.txt a folder; a\n"
    "relative name the current directory does not hold is opened from the\n"
    "folder of the list that names it. A plain page is framed by the files\n"
    "sorv_hdr.htm and sorv_ftr.htm of the current directory, when they exist.\n"
    "A file named like an option is written ./-ns.\n"
    "\n"
    "Example: a page's links as a bookmark file for Firefox or Chromium:\n"
    "  parn page.htm links.txt\n"
    "  sorv links.txt bookmarks.htm -ns \"Ann Smith\"\n"
    "\n"
    "The manual: man sorv (bookmark_maker/sorv.1 in the sources).\n";

// Words that are options of sorv wherever they stand.
constexpr const char* kHelpOptions[] = {"--help", "-h"};
constexpr char kVersionOption[] = "--version";

bool is_help(const char* word) {
  for (const char* option : kHelpOptions) {
    if (std::strcmp(word, option) == 0) return true;
  }
  return false;
}

// The format that the option word `word` chooses, or null.
const DocumentFormat* format_chosen_by(const char* word) {
  for (const DocumentFormat* format : kDocumentFormats) {
    if (format->option && std::strcmp(word, format->option) == 0) return format;
  }
  return nullptr;
}

bool is_option(const char* word) {
  return is_help(word) || std::strcmp(word, kVersionOption) == 0 || format_chosen_by(word);
}

// The options of parn, the other program of the package, which a command
// line of sorv may hold by mistake.
constexpr const char* kParnOptions[] = {"-m", "-b", "-t", "-l"};

bool is_parn_option(const char* word) {
  for (const char* option : kParnOptions) {
    if (std::strcmp(word, option) == 0) return true;
  }
  return false;
}

// What the command line asks for.
struct CommandLine {
  const char* list_name = nullptr;
  const char* out_name = nullptr;
  const DocumentFormat* format = &kPlainDocument;
  const char* user = nullptr;  // kDefaultUserName, or the list's title, when none
};

// Why a command line is refused: a line for the warnings stream, each "%s"
// in it the word refused.
constexpr dos::Format kOptionAsName =
    "sorv: %s is an option, not a file name; a file named %s is ./%s\n";
constexpr dos::Format kParnOptionAsName =
    "sorv: %s is an option of parn, not a file name; a file named %s is ./%s\n";
constexpr dos::Format kLongOptionAsName =
    "sorv: %s is not an option of sorv, nor a file name; a file named %s is ./%s\n";
constexpr dos::Format kNoNames = "sorv: a URL list and an output file are to be named\n";
constexpr dos::Format kNoOutput = "sorv: an output file is to be named after the URL list\n";
constexpr dos::Format kStandsAlone = "sorv: %s stands alone: sorv %s\n";
constexpr dos::Format kUnknownOption =
    "sorv: %s is not an option of sorv; a Netscape bookmark file is -ns\n";
constexpr dos::Format kLeftOverAfterNames =
    "sorv: %s is left over: only -ns [username] follows the output file\n";
constexpr dos::Format kGivenTwice = "sorv: %s is given twice\n";
constexpr dos::Format kOptionAsUser =
    "sorv: %s is an option, not a user name; write a user of that name \"./%s\"\n";
constexpr dos::Format kLeftOverAfterUser =
    "sorv: %s is left over: a user name of several words is quoted, \"Ann Smith\"\n";

struct Refusal {
  const dos::Format* why = nullptr;  // null when the command line is sound
  const char* word = "";
};

// Reads `sorv URLlist outfile [-ns [username]]`: every word is used or
// refused. Returns why the command line is refused, if it is.
Refusal parse(int argc, const char* const* argv, CommandLine* command) {
  for (int i = 1; i < argc && i <= 2; ++i) {
    const char* word = argv[i];
    if (is_option(word)) return {&kOptionAsName, word};
    if (is_parn_option(word)) return {&kParnOptionAsName, word};
    if (std::strncmp(word, "--", 2) == 0) return {&kLongOptionAsName, word};
  }
  if (argc < 3) return {argc < 2 ? &kNoNames : &kNoOutput};
  command->list_name = argv[1];
  command->out_name = argv[2];
  int next = 3;
  if (next < argc) {
    const char* word = argv[next++];
    command->format = format_chosen_by(word);
    if (!command->format) {
      if (is_option(word)) return {&kStandsAlone, word};
      if (word[0] == '-' && word[1] != '\0') return {&kUnknownOption, word};
      return {&kLeftOverAfterNames, word};
    }
    if (next < argc && !command->format->user_lines.empty()) {
      const char* user = argv[next++];
      if (std::strcmp(user, command->format->option) == 0) return {&kGivenTwice, user};
      if (is_option(user)) return {&kOptionAsUser, user};
      command->user = user;
    }
  }
  if (next < argc) return {&kLeftOverAfterUser, argv[next]};
  return {};
}

// Says on the warnings stream how many lines were left out of the
// document because they were refused, when any were.
void say_lines_left_out() {
  const long count = refused_line_count();
  if (count == 0) return;
  dos::write_format(dos::warnings(),
                    count == 1 ? dos::Format("sorv: %d line was left out of the document\n")
                               : dos::Format("sorv: %d lines were left out of the document\n"),
                    {count});
}

}  // namespace

int run(int argc, const char* const* argv) {
  dos::Stream* console = dos::messages();
  if (argc == 2 && is_help(argv[1])) {
    dos::write_text(console, kHelp);
    return kExitSuccess;
  }
  if (argc == 2 && std::strcmp(argv[1], kVersionOption) == 0) {
    dos::write_text(console, "sorv " BOOKMARK_TOOLS_VERSION "\n");
    return kExitSuccess;
  }
  dos::write_text(console,
                  "sorv (bookmark maker)\t0.01test release\tbookmark tools\n");
  // A command line with a word refused opens no file: the usage, then why.
  CommandLine command;
  const Refusal refusal = parse(argc, argv, &command);
  if (refusal.why) {
    dos::write_text(console, kUsage);
    dos::write_format(dos::warnings(), *refusal.why, {refusal.word, refusal.word, refusal.word});
    return kExitFailure;
  }
  const char* list_name = command.list_name;
  const char* out_name = command.out_name;
  const DocumentFormat& format = *command.format;
  const char* user = command.user;
  // A name of nothing but spaces names no file (opening skips the spaces):
  // refused before any list is read, as a name that cannot be opened.
  if (out_name[std::strspn(out_name, " ")] == '\0') {
    dos::write_text(console, "file open error(write)\n");
    dos::write_format(dos::warnings(),
                      out_name[0] == '\0'
                          ? dos::Format("sorv: the output file's name is empty; name the document "
                                        "to write, or - for standard output\n")
                          : dos::Format("sorv: the output file's name \"%s\" is only spaces; name "
                                        "the document to write, or - for standard output\n"),
                      {out_name});
    return kExitFailure;
  }
  // No message may go into a file of the run, not even one shown before
  // that file is opened.
  dos::keep_messages_out_of(out_name, dos::Use::kWrite);
  dos::keep_messages_out_of(list_name, dos::Use::kRead);
  if (format.frame_files) {
    dos::keep_messages_out_of(kHeaderFile, dos::Use::kRead);
    dos::keep_messages_out_of(kFooterFile, dos::Use::kRead);
  }
  // The output must be none of the files read: neither the list nor the
  // header and footer of a framed document, which it would replace or be
  // copied into.
  const char* read_as_well = dos::same_file(list_name, out_name) ? list_name
                             : !format.frame_files                 ? nullptr
                             : dos::same_file(out_name, kHeaderFile) ? kHeaderFile
                             : dos::same_file(out_name, kFooterFile) ? kFooterFile
                                                                     : nullptr;
  if (read_as_well) {
    dos::write_text(console, "bad file name(in/out)\n");
    if (read_as_well == list_name) {
      dos::write_format(dos::warnings(),
                        "sorv: %s: the output file is the URL list; name another output file\n",
                        {out_name});
    } else {
      dos::write_format(dos::warnings(),
                        "sorv: %s: the output file is %s, which frames the page; name another "
                        "output file\n",
                        {out_name, read_as_well});
    }
    return kExitFailure;
  }
  // A list that cannot be read leaves the previous document untouched.
  dos::Stream* list = open_list(list_name);
  if (!list) return kExitFailure;
  errno = 0;
  dos::Stream* out = dos::open_write(out_name);
  if (!out) {
    const int error = errno;
    dos::write_text(console, "file open error(write)\n");
    dos::write_format(dos::warnings(), "sorv: %s: %s\n",
                      {out_name, error ? std::strerror(error) : "too many files open"});
    dos::close(list);
    return kExitFailure;
  }

  begin_document(out_name, format, user);
  if (format.chosen_message) dos::write_text(console, format.chosen_message);
  for (const char* line : format.preamble) dos::write_text(out, line);
  int frame = 0;  // -1 once a frame file could not be read to its end
  if (format.frame_files) frame = copy_frame_file(kHeaderFile, "header: enable\n", out);

  write_list(list, list_name, out, nullptr);

  if (format.frame_files && copy_frame_file(kFooterFile, "footer: enable\n", out) != 0) frame = -1;
  say_lines_left_out();
  // A document known to be wrong or cut short does not replace the last one.
  if (frame != 0 || document_is_refused()) {
    dos::discard(out);
    dos::write_format(dos::warnings(),
                      "sorv: %s: not written, and an earlier file of that name is kept\n",
                      {out_name});
    return kExitFailure;
  }
  // The stream layer remembers that a write failed, not why.
  if (dos::close(out) != 0) {
    dos::write_format(console, "%s: file write error\n", {out_name});
    dos::write_format(dos::warnings(),
                      "sorv: %s: could not be written whole (a full disk or a size limit); an "
                      "earlier file of that name is kept\n",
                      {out_name});
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace sorv
