#include "bookmark_maker/sorv.h"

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
  if (got < 0) dos::write_format(console, "%s: file read error\n", {name});
  dos::close(frame);
  return got < 0 ? -1 : 0;
}

void print_usage(dos::Stream* console) {
  dos::write_text(console,
                  "usage:\tsorv [URLlist] [outfile] [-ns [username]])\n"
                  "\tsorv --help | --version\n");
}

}  // namespace

int run(int argc, const char* const* argv) {
  dos::Stream* console = dos::messages();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_usage(console);
    return kExitSuccess;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    dos::write_text(console, "sorv " BOOKMARK_TOOLS_VERSION "\n");
    return kExitSuccess;
  }
  dos::write_text(console,
                  "sorv (bookmark maker)\t0.01test release\tbookmark tools\n");
  if (argc < 3) {
    print_usage(console);
    return kExitFailure;
  }
  const char* list_name = argv[1];
  const char* out_name = argv[2];
  const DocumentFormat& format = argc > 3 && std::strcmp(argv[3], kNetscapeDocument.option) == 0
                                     ? kNetscapeDocument
                                     : kPlainDocument;
  const char* user = argc > 4 && format.user_lines.size() > 0 ? argv[4] : kDefaultUserName;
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
  if (dos::same_file(list_name, out_name) ||
      (format.frame_files && (dos::same_file(out_name, kHeaderFile) ||
                     dos::same_file(out_name, kFooterFile)))) {
    dos::write_text(console, "bad file name(in/out)\n");
    return kExitFailure;
  }
  // A list that cannot be read leaves the previous document untouched.
  dos::Stream* list = open_list(list_name);
  if (!list) return kExitFailure;
  dos::Stream* out = dos::open_write(out_name);
  if (!out) {
    dos::write_text(console, "file open error(write)\n");
    dos::close(list);
    return kExitFailure;
  }

  begin_document(out_name, format);
  if (format.chosen_message) dos::write_text(console, format.chosen_message);
  for (const char* line : format.preamble) dos::write_text(out, line);
  for (const dos::Format* line : format.user_lines) dos::write_format(out, *line, {user});
  int frame = 0;  // -1 once a frame file could not be read to its end
  if (format.frame_files) frame = copy_frame_file(kHeaderFile, "header: enable\n", out);

  write_list(list, list_name, out, nullptr);

  if (format.frame_files && copy_frame_file(kFooterFile, "footer: enable\n", out) != 0) frame = -1;
  // A document known to be wrong or cut short does not replace the last one.
  if (frame != 0 || document_is_refused()) {
    dos::discard(out);
    return kExitFailure;
  }
  if (dos::close(out) != 0) {
    dos::write_format(console, "%s: file write error\n", {out_name});
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace sorv
