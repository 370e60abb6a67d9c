// The files of a list tree's folders (list_tree.h), and how a run puts its
// tree in the place of the one there before, in one step.
//
// Folder files sit beside the output, named after it and numbered:
// "links.txt" gives "links-1.txt", "links-2.txt", ... (a dot that begins the
// name begins no extension: ".lst" gives ".lst-1"). The tree in place is the
// output and the folder files it reaches through include lines of that form,
// one inside the other. A run numbers its folders, in the order they start,
// with the smallest numbers that the tree in place does not use and that
// name no file yet and none of the run's page, output and log: it writes no
// file that the tree in place reads, and none that it did not make. After a
// first run of five folders, links-1.txt to links-5.txt, the next writes
// links-6.txt to links-10.txt, the one after it links-1.txt to links-5.txt
// again.
//
// A folder file is made new under its own name and written as the page is
// read. Only the top list is written to a new file beside it and renamed
// over the old one (text_stream.h), and that rename is the one step that
// puts the new tree in place: a reader finds the old tree whole before it
// and the new tree whole after it, whenever the run ends. Before the step
// every folder file is synced, by one sync of their file system; after it,
// the old tree's folder files are removed.
//
// A run that is killed leaves files behind, which the next run on that
// output removes: every name a run makes or is to remove is first written to
// the output's journal, "NAME.tmp.cleanup" beside it. A run begins by
// removing the files its journal names that the tree in place does not
// reach (the new files of a run killed before its step, or the old files of
// one killed after it), and ends by removing the journal. The journal is
// locked (flock) while a run uses it: a second run on the same output waits
// for the first. A failed run, and a signal that ends one before its step,
// remove its new files and the journal at once.
//
// The first failure is said on the messages stream, and why on standard
// error (failures.h); from then on no file is made, and every open one is
// discarded. Nothing comes from the heap: the
// numbers are fixed sets of bits.
#ifndef LINK_EXTRACTOR_FOLDER_FILES_H_
#define LINK_EXTRACTOR_FOLDER_FILES_H_

#include <limits.h>

#include <string_view>

#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace parn {

// The most folders a tree holds.
constexpr int kMaxFolders = 50000;

class FolderFiles {
 public:
  // The names of the run's files, all of which must outlive the tree.
  struct Names {
    const char* page;
    const char* top;  // the output
    const char* log;  // null without a log
  };

  // Takes the names of the run's files, before any is opened, then takes
  // the journal, ends what a run killed before left and reads the tree in
  // place. Returns false, saying why, when the output's name gives no names
  // for folder files.
  bool name(const Names& names);
  // Notes in the journal the new file that the top list `top` is written
  // to, when it sits beside it, for the next run to remove should this one
  // be killed.
  void note_new_top(const dos::Stream* top);

  // Makes the file of the next folder, named `name`, and writes its include
  // line "name<TAB>#include=FILE", with the third field `attributes` unless
  // it is "", to `parent`, and to `log` too unless it is null. Returns the
  // file's stream, its number in `number`, or null after a failure.
  dos::Stream* open(std::string_view name, dos::Stream* parent, dos::Stream* log, int* number,
                    std::string_view attributes = {});
  // Ends the file of folder `number`, or discards it after a failure.
  void close(dos::Stream* list, int number);
  // True after a failure, which was said.
  bool failed() const { return failed_; }

  // Puts the tree in place once every folder file is closed and `top`, the
  // top list, is finished: syncs the folder files, closes `top`, which puts
  // it in place, and removes the old tree's files and the journal. From just
  // before `top` is put in place, the signals that end a run are held off to
  // its end: then the new tree is in place and the run has done its work.
  // Returns 0; kNotSynced, errno saying why, when the folder files cannot be
  // synced (`top` is discarded); or -1 when `top` cannot be put in place (as
  // dos::close() says). Either leaves the old tree as it was: the caller says
  // so and calls abandon().
  static constexpr int kNotSynced = -2;
  int put_in_place(dos::Stream* top);
  // Removes the files the run made and the journal, for a run that failed
  // (a run that made none leaves every file as it was).
  void abandon();

 private:
  // Says `message` with `name`, and why as say_why() does (failures.h).
  void fail(const dos::Format& message, const char* name, const char* why, int error = 0);
  void fail_journal();
  void fail_too_many();
  int take_number();

  Names names_ = {};
  bool failed_ = false;
  int folders_ = 0;
  int next_number_ = 1;
  // The folder file last named: its path, and its name in an include line.
  char path_[PATH_MAX];
  std::string_view include_name_;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_FOLDER_FILES_H_
