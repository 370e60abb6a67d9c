// The files of a list tree's folders (list_tree.h): named after the output
// and numbered, "links.txt" giving "links-1.txt", "links-2.txt", ... beside
// it (a dot that begins the name begins no extension: ".lst" gives
// ".lst-1"), each an output of the run: none may be the page, the output or
// the log, each is written whole or not at all, and none is put in place
// before all are whole (text_stream.h, keep()). The first failure is said on
// the messages stream, and why on standard error (failures.h); from then on
// no file is opened, and every open one is discarded.
#ifndef LINK_EXTRACTOR_FOLDER_FILES_H_
#define LINK_EXTRACTOR_FOLDER_FILES_H_

#include <limits.h>

#include <string_view>

#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace parn {

class FolderFiles {
 public:
  // The names of the run's files, all of which must outlive the tree.
  struct Names {
    const char* page;
    const char* top;  // the output
    const char* log;  // null without a log
  };

  // Takes the names of the run's files, before any is opened. Returns
  // false, saying why, when the output's name gives no names for folder
  // files.
  bool name(const Names& names);
  // Starts a run's folders: none has failed.
  void begin() { failed_ = false; }

  // Opens the file of folder `number`, named `name`, and writes its include
  // line "name<TAB>#include=FILE", with the third field `attributes` unless
  // it is "", to `parent`, and to `log` too unless it is null. Returns the
  // file's stream, or null after a failure.
  dos::Stream* open(int number, std::string_view name, dos::Stream* parent, dos::Stream* log,
                    std::string_view attributes = {});
  // Ends the file of folder `number`: kept to be put in place, or discarded
  // after a failure.
  void close(dos::Stream* list, int number);
  // True after a failure, which was said.
  bool failed() const { return failed_; }

 private:
  bool make_path(int number);
  // Says `message` with the path, and why as say_why() does.
  void fail(const dos::Format& message, const char* why, int error = 0);

  Names names_ = {};
  bool failed_ = false;

  // The output's name, cut where a folder's number goes: its directory and
  // stem, and what follows them ("links" and ".txt" in "dir/links.txt").
  std::string_view directory_;
  std::string_view stem_;
  std::string_view extension_;
  // The folder file last named: its path, and its name in an include line.
  char path_[PATH_MAX];
  std::string_view include_name_;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_FOLDER_FILES_H_
