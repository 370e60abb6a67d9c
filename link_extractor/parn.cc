#include "link_extractor/parn.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "link_extractor/failures.h"
#include "link_extractor/html/web_url.h"
#include "link_extractor/line_mode.h"
#include "link_extractor/list_tree.h"
#include "link_extractor/modern_mode.h"
#include "link_extractor/parn_options.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/same_file.h"
#include "text_stream/text_stream.h"

namespace parn {

namespace {

void say(const char* message) {
  dos::write_text(dos::messages(), message);
}

// The page's address given with -b, its bytes, and the text it was read
// from.
WebUrl page_base;
char page_base_bytes[kFieldLimit];
char base_text[kFieldLimit];
char base_file_url[kFieldLimit];
char base_path[kFieldLimit];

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

// Says, for a local path that names nothing here, that it is read as one
// all the same, and how a web address is written: a BASE such as
// docs.example.org/guide/ is more likely a URL without its scheme.
void say_if_no_such_path(std::string_view path) {
  std::memcpy(base_path, path.data(), path.size());
  base_path[path.size()] = '\0';
  struct stat st;
  if (::stat(base_path, &st) == 0) return;
  dos::Stream* const errors = dos::warnings();
  dos::write_format(errors, "parn: %s is no file or folder here, and is read as a local path; ", {base_path});
  if (path.front() == '/' || path.front() == '.') {
    dos::write_text(errors, "a web address begins with its scheme, as https://\n");
  } else {
    dos::write_format(errors, "write a web address with its scheme, as https://%s\n", {base_path});
  }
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
  const std::string_view path = url;
  if (!url.empty() && !starts_with_scheme(url)) {
    url = std::string_view(base_file_url, file_url_of(url, base_file_url, sizeof base_file_url));
  }
  if (url.empty() || !parse_url(url, nullptr, &page_base) || page_base.opaque_path) {
    say("bad base URL (-b)\n");
    dos::Stream* const errors = dos::warnings();
    if (given_length < sizeof base_text && path.empty()) {
      dos::write_text(errors, "parn: -b: BASE is empty or only white space; ");
    } else {
      dos::write_format(errors, "parn: -b %s: no URL that links can be resolved against; ", {given});
    }
    dos::write_text(errors, "give the page's address, a URL or a local path\n");
    return false;
  }
  if (url.data() == base_file_url) say_if_no_such_path(path);
  return true;
}

// Says the failure `message` and why `name` failed, as dos::last_error()
// has it; returns true.
bool said(const char* message, const char* name) {
  say(message);
  say_why(name);
  return true;
}

// The files of a run, as far as they are open.
struct RunFiles {
  dos::Stream* in = nullptr;
  dos::Stream* out = nullptr;
  dos::Stream* log = nullptr;
};

// The one way out of a failed run: says `message` and why the file `name`
// failed, as dos::last_error() has it, unless the step that failed said its
// failure itself (null), and discards what the run wrote or kept, so that
// every old file stays as it was. Returns the exit status.
int give_up(RunFiles* files, const char* message, const char* name = nullptr) {
  if (message) say(message);
  if (name) say_why(name);
  dos::discard_kept();
  if (files->log) dos::discard(files->log);
  if (files->out) dos::discard(files->out);
  if (files->in) dos::close(files->in);
  return kExitFailure;
}

}  // namespace

int run(int argc, const char* const* argv) {
  const CommandLine line = parse_command_line(argc, argv);
  switch (line.action) {
    case Action::kHelp:
      print_help();
      return kExitSuccess;
    case Action::kVersion:
      say("parn " BOOKMARK_TOOLS_VERSION "\n");
      return kExitSuccess;
    case Action::kRefuse:
      print_refusal(line);
      return kExitFailure;
    case Action::kRun:
      break;
  }
  const char* const in_name = line.in_name;
  const char* const out_name = line.out_name;
  const char* const log_name = line.log_name;  // null without -l
  const bool as_tree = line.as_tree;
  // No message may go into a file of the run, not even one shown before
  // that file is opened.
  dos::keep_messages_out_of(in_name, dos::Use::kRead);
  dos::keep_messages_out_of(out_name, dos::Use::kWrite);
  if (log_name) dos::keep_messages_out_of(log_name, dos::Use::kWrite);
  if (line.base && !take_page_base(line.base)) return kExitFailure;
  if (as_tree && !tree.name_files({in_name, out_name, log_name})) return kExitFailure;

  RunFiles files;
  files.in = dos::open_read(in_name);
  if (!files.in) return give_up(&files, "file open error (in)\n", in_name);
  // The page is the one large input, read once from start to end.
  dos::read_in_large_blocks(files.in);
  // The output must not be the page, which it would replace.
  if (dos::same_file(in_name, out_name)) {
    say_why(out_name, "the output file is the page, or cannot be told apart from it; name another output file");
    return give_up(&files, "bad file name(in/out)\n");
  }
  // Every name is checked before anything is opened for writing, so a log
  // that clashes leaves an existing output as it was.
  if (log_name && (dos::same_file(log_name, in_name) || dos::same_file(log_name, out_name))) {
    say_why(log_name, dos::same_file(log_name, in_name)
                          ? "the log is the page, or cannot be told apart from it; name another log"
                          : "the log is the output file, or cannot be told apart from it; name another log");
    return give_up(&files, "file open error (log)\n");
  }
  files.out = dos::open_write(out_name);
  if (!files.out) return give_up(&files, "file open error (out)\n", out_name);
  if (log_name) {
    files.log = dos::open_write(log_name);
    if (!files.log) return give_up(&files, "file open error (log)\n", log_name);
  }

  bool missed_anchors = false;
  const int extracted =
      line.modern
          ? extract_modern(files.in, in_name, files.out, files.log, line.base ? &page_base : nullptr,
                           as_tree ? &tree : nullptr)
          : extract_lines(files.in, in_name, files.out, files.log, &missed_anchors);
  dos::close(files.in);
  files.in = nullptr;
  // Every output is finished, whatever failed, before any is put in place,
  // so that a failure of one leaves the others' old files as well.
  bool failed = extracted < 0;
  if (as_tree && tree.finish() != 0) failed = true;
  if (files.log && dos::finish(files.log) != 0) failed = said("file write error (log)\n", log_name);
  if (dos::finish(files.out) != 0) failed = said("file write error (out)\n", out_name);
  if (failed) return give_up(&files, nullptr);
  if (dos::install_kept() != 0) {
    say("file write error (out)\n");
    say_why(out_name, "its folder files could not be put in place", dos::last_error());
    return give_up(&files, nullptr);
  }
  dos::Stream* const out = files.out;
  files.out = nullptr;
  if (dos::close(out) != 0) return give_up(&files, "file write error (out)\n", out_name);
  dos::Stream* const log = files.log;
  files.log = nullptr;
  if (log && dos::close(log) != 0) return give_up(&files, "file write error (log)\n", log_name);
  if (missed_anchors) {
    dos::write_format(dos::warnings(), "%s: no <A HREF= anchor; for today's pages use -m\n", {in_name});
  }
  return kExitSuccess;
}

}  // namespace parn
