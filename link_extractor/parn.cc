#include "link_extractor/parn.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "link_extractor/html/web_url.h"
#include "link_extractor/line_mode.h"
#include "link_extractor/list_tree.h"
#include "link_extractor/modern_mode.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/same_file.h"
#include "text_stream/text_stream.h"

namespace parn {

namespace {

constexpr char kDefaultLogName[] = "include.log";

void say(const char* message) {
  dos::write_text(dos::messages(), message);
}

// The page's address given with -b, its bytes, and the text it was read
// from.
WebUrl page_base;
char page_base_bytes[kFieldLimit];
char base_text[kFieldLimit];
char base_file_url[kFieldLimit];

// The tree -t writes.
ListTree tree;

// Writes the file URL of the local path `path` to `to`, made absolute from
// the current directory, with the bytes a URL would read otherwise as
// percent escapes. Returns its length, or 0 when it does not fit or the
// current directory is not known.
std::size_t file_url_of(std::string_view path, char* to, std::size_t room) {
  static char directory[PATH_MAX];
  std::string_view absolute_from;
  if (path.front() != '/') {
    if (!::getcwd(directory, sizeof directory)) return 0;
    absolute_from = directory;
  }
  std::size_t length = 0;
  const auto put = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto code = static_cast<unsigned char>(c);
      const bool escaped = code <= 0x20 || code == 0x7F || c == '%' || c == '#' || c == '?' || c == '\\';
      if (length + 3 > room) return false;
      if (escaped) {
        to[length++] = '%';
        to[length++] = "0123456789ABCDEF"[code >> 4];
        to[length++] = "0123456789ABCDEF"[code & 15];
      } else {
        to[length++] = c;
      }
    }
    return true;
  };
  if (!put("file://") || !put(absolute_from) || (!absolute_from.empty() && !put("/")) || !put(path)) return 0;
  return length;
}

// Takes BASE, the argument of -b: a URL, or a local path (a name without a
// scheme). Returns false, saying so, when it is no URL that links can be
// resolved against.
bool take_page_base(const char* given) {
  page_base.bytes = page_base_bytes;
  page_base.capacity = sizeof page_base_bytes;
  const std::size_t given_length = std::strlen(given);
  std::string_view url;
  if (given_length < sizeof base_text) url = clean_url(std::string_view(given, given_length), base_text);
  if (!url.empty() && !starts_with_scheme(url)) {
    url = std::string_view(base_file_url, file_url_of(url, base_file_url, sizeof base_file_url));
  }
  if (url.empty() || !parse_url(url, nullptr, &page_base) || page_base.opaque_path) {
    say("bad base URL (-b)\n");
    return false;
  }
  return true;
}

// Says the failure `message`; returns true.
bool said(const char* message) {
  say(message);
  return true;
}

// The files of a run, as far as they are open.
struct RunFiles {
  dos::Stream* in = nullptr;
  dos::Stream* out = nullptr;
  dos::Stream* log = nullptr;
};

// The one way out of a failed run: says `message`, unless the step that
// failed said its failure itself (null), and discards what the run wrote or
// kept, so that every old file stays as it was. Returns the exit status.
int give_up(RunFiles* files, const char* message) {
  if (message) say(message);
  dos::discard_kept();
  if (files->log) dos::discard(files->log);
  if (files->out) dos::discard(files->out);
  if (files->in) dos::close(files->in);
  return kExitFailure;
}

void print_usage() {
  say("usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]\n"
      "\tparn --help | --version\n");
}

}  // namespace

int run(int argc, const char* const* argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_usage();
    return kExitSuccess;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    say("parn " BOOKMARK_TOOLS_VERSION "\n");
    return kExitSuccess;
  }
  if (argc < 3) {
    print_usage();
    return kExitFailure;
  }
  const char* in_name = argv[1];
  const char* out_name = argv[2];
  // "-m" in third place turns the modern mode on and moves the log option
  // one place on.
  const bool modern = argc > 3 && std::strcmp(argv[3], "-m") == 0;
  int option = modern ? 4 : 3;
  // "-b BASE" after "-m" gives the page's address.
  const char* base = nullptr;
  if (modern && argc > option && std::strcmp(argv[option], "-b") == 0) {
    base = argc > option + 1 ? argv[option + 1] : "";
    option += 2;
  }
  // "-t" after them writes a list tree.
  const bool as_tree = modern && argc > option && std::strcmp(argv[option], "-t") == 0;
  if (as_tree) ++option;
  const bool logging = argc > option && std::strcmp(argv[option], "-l") == 0;
  const char* log_name = argc > option + 1 ? argv[option + 1] : kDefaultLogName;
  // No message may go into a file of the run, not even one shown before
  // that file is opened.
  dos::keep_messages_out_of(in_name, dos::Use::kRead);
  dos::keep_messages_out_of(out_name, dos::Use::kWrite);
  if (logging) dos::keep_messages_out_of(log_name, dos::Use::kWrite);
  if (base && !take_page_base(base)) return kExitFailure;
  // A tree's folder files are named after the output, so it needs a name.
  if (as_tree && std::strcmp(out_name, dos::kStandardStream) == 0) {
    print_usage();
    return kExitFailure;
  }
  if (as_tree && !tree.name_files({in_name, out_name, logging ? log_name : nullptr})) return kExitFailure;

  RunFiles files;
  files.in = dos::open_read(in_name);
  if (!files.in) return give_up(&files, "file open error (in)\n");
  // The page is the one large input, read once from start to end.
  dos::read_in_large_blocks(files.in);
  // The output must not be the page, which it would replace.
  if (dos::same_file(in_name, out_name)) return give_up(&files, "bad file name(in/out)\n");
  // Every name is checked before anything is opened for writing, so a log
  // that clashes leaves an existing output as it was.
  if (logging && (dos::same_file(log_name, in_name) || dos::same_file(log_name, out_name))) {
    return give_up(&files, "file open error (log)\n");
  }
  files.out = dos::open_write(out_name);
  if (!files.out) return give_up(&files, "file open error (out)\n");
  if (logging) {
    files.log = dos::open_write(log_name);
    if (!files.log) return give_up(&files, "file open error (log)\n");
  }

  bool missed_anchors = false;
  const int extracted =
      modern ? extract_modern(files.in, files.out, files.log, base ? &page_base : nullptr, as_tree ? &tree : nullptr)
             : extract_lines(files.in, files.out, files.log, &missed_anchors);
  dos::close(files.in);
  files.in = nullptr;
  // Every output is finished, whatever failed, before any is put in place,
  // so that a failure of one leaves the others' old files as well.
  bool failed = extracted < 0;
  if (as_tree && tree.finish() != 0) failed = true;
  if (files.log && dos::finish(files.log) != 0) failed = said("file write error (log)\n");
  if (dos::finish(files.out) != 0) failed = said("file write error (out)\n");
  if (failed) return give_up(&files, nullptr);
  if (dos::install_kept() != 0) return give_up(&files, "file write error (out)\n");
  dos::Stream* const out = files.out;
  files.out = nullptr;
  if (dos::close(out) != 0) return give_up(&files, "file write error (out)\n");
  dos::Stream* const log = files.log;
  files.log = nullptr;
  if (log && dos::close(log) != 0) return give_up(&files, "file write error (log)\n");
  if (missed_anchors) {
    dos::write_format(dos::warnings(), "%s: no <A HREF= anchor; for today's pages use -m\n", {in_name});
  }
  return kExitSuccess;
}

}  // namespace parn
