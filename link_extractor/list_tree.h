// parn -m -t: a page's links as a whole URL list tree, each folder a list
// file of its own that the list above it includes.
//
//   - The top list is the output; folder files sit beside it, named after
//     it and numbered in the order the folders start: "links.txt" gives
//     "links-1.txt", "links-2.txt", ... A folder's line in the list above
//     it is "name<TAB>#include=FILE", FILE relative to the output's
//     directory, and goes to the log too.
//   - A bookmark file: a folder is a heading (not the <h1>, which is the
//     file's title) and the <dl> after it; it holds what that list holds
//     and ends at its </dl> or the page's end. A heading that no list
//     follows is an empty folder. Folder names stay as written, an empty
//     one too.
//   - Any other page: the outline of its headings. An <hN> holds what
//     follows it up to the next heading of rank N or higher (<h1> the
//     highest); links before the first heading stay in the top list. A
//     heading with no text starts no folder.
//   - Lists nest at most url_list::kMaxNesting deep, the top one counted: a
//     folder below that is written into its deepest ancestor that has a
//     file, its links in order, and the warnings say so once.
//   - Every file is an output of the run: none may be the page, the output
//     or the log, each is written whole or not at all, and none is put in
//     place before all are whole (text_stream.h, keep()).
//
// The tree takes nothing from the heap: its open folders are a fixed stack.
#ifndef LINK_EXTRACTOR_LIST_TREE_H_
#define LINK_EXTRACTOR_LIST_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link_extractor/html/link_collector.h"
#include "link_extractor/html/link_sink.h"
#include "link_extractor/html/page_sniff.h"
#include "text_stream/format.h"
#include "text_stream/text_stream.h"
#include "url_list/url_list_format.h"

namespace parn {

class ListTree final : private LinkSink {
 public:
  // The names of the run's files, all of which must outlive the tree.
  struct Files {
    const char* page;
    const char* top;  // the output, which `top_list` writes
    const char* log;  // null without a log
  };

  // Takes the names of the run's files, before any is opened. Returns
  // false, saying why, when the output's name gives no names for folder
  // files.
  bool name_files(const Files& files);
  // Starts the tree of a page of `format`, whose folders are its lists
  // when its rules say so, else its headings' outline: its top list is written to `top_list`, and
  // the folder lines to `log` too unless it is null.
  void begin(dos::Stream* top_list, dos::Stream* log, PageFormat format);
  // Where the tokenizer reports to.
  LinkSink* sink() { return this; }
  // Ends the tree: every open folder ends. Returns 0 when every folder file
  // is whole and kept to be put in place (dos::install_kept()), -1 after a
  // failure, which was said: the caller then discards what was kept.
  int finish();

 private:
  void link(std::string_view text, std::string_view url) override;
  void heading(int rank, std::string_view text) override;
  void list(bool ends) override;

  void start_folder(std::string_view name, int rank);
  void end_folder();
  void end_pending_folder();
  bool open_folder_file(std::string_view name);
  bool folder_file_name(int number);
  void fail(const dos::Format& message);

  Files files_ = {};
  dos::Stream* log_ = nullptr;
  bool folders_are_lists_ = false;
  bool failed_ = false;
  bool warned_ = false;

  // The output's name, cut where a folder's number goes: its directory and
  // stem, and what follows them ("links" and ".txt" in "dir/links.txt").
  std::string_view directory_;
  std::string_view stem_;
  std::string_view extension_;
  // The folder file being opened: its path, and its name in an include line.
  char path_[4096];
  std::string_view include_name_;
  int folders_ = 0;

  // The open lists, the top one first: each with its stream, its folder
  // file's number and the rank of the heading that started it; then how
  // many folders below the deepest are open, written into it.
  struct Level {
    dos::Stream* list;
    int number;
    int rank;
  };
  Level levels_[url_list::kMaxNesting];
  int depth_ = 0;
  int flattened_ = 0;

  // A bookmark file: the name of a folder whose list has not begun, and for
  // each open <dl>, one inside the other, whether it is a folder's list (a
  // bit each; past the room, lists are counted only and are none).
  bool pending_ = false;
  char pending_name_[kFieldLimit];
  std::size_t pending_length_ = 0;
  static constexpr int kMaxLists = 4096;
  std::uint64_t folder_lists_[kMaxLists / 64] = {};
  int lists_ = 0;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_LIST_TREE_H_
