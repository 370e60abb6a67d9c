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
//     one too. The bookmarks' and folders' attributes go on their lines
//     after a second TAB, each separator is a "#separator" line and each
//     bookmark's description a "#description" line after it; the <title>
//     and the <h1> are "#title" and "#h1" lines at the top, when they come
//     before the first entry (url_list/url_list_format.h).
//   - Any other page: the outline of its headings. An <hN> holds what
//     follows it up to the next heading of rank N or higher (<h1> the
//     highest); links before the first heading stay in the top list. A
//     heading with no text starts no folder.
//   - Lists nest at most url_list::kMaxNesting deep, the top one counted: a
//     folder below that is written into its deepest ancestor that has a
//     file, its links in order, and the warnings say so once.
//   - Every file is an output of the run (folder_files.h).
//
// A page is made a tree in one of two ways, each a LinkSink: by its lists
// (BookmarkFolders) when its format's rules say its lists are folders, else
// by its outline (OutlineFolders); both open and end folders in the open
// lists (TreeLists). The tree takes nothing from the heap: its open folders
// are a fixed stack.
#ifndef LINK_EXTRACTOR_LIST_TREE_H_
#define LINK_EXTRACTOR_LIST_TREE_H_

#include <cstddef>
#include <string_view>

#include "link_extractor/folder_files.h"
#include "link_extractor/html/link_collector.h"
#include "link_extractor/html/link_sink.h"
#include "link_extractor/html/page_sniff.h"
#include "text_stream/text_stream.h"
#include "url_list/url_list_format.h"

namespace parn {

// The lists of a tree that are open, the top one first, each written to its
// folder's file; past url_list::kMaxNesting, folders start no list, and
// their links go to the deepest one.
class TreeLists {
 public:
  void begin(dos::Stream* top_list, dos::Stream* log, FolderFiles* files);
  // A link line in the deepest open list, with the third field
  // `attributes` unless it is "".
  void link(std::string_view text, std::string_view url, std::string_view attributes = {});
  // A folder named `name` starts inside the deepest open one; `rank` is the
  // heading's that started it; `attributes` as for link(). Returns false
  // when it starts no list of its own, being too deep: ending it is then no
  // one's business.
  bool start_folder(std::string_view name, int rank, std::string_view attributes = {});
  // A separator line, or a description line, in the deepest open list.
  void separator();
  void description(std::string_view text);
  // A line that names the document (url_list::kTitleLine or kHeadingLine)
  // in the top list, unless an entry has been written: the names go first.
  void document_line(const dos::Format& line, std::string_view text);
  // The deepest open folder ends (none: nothing).
  void end_folder();
  // True while a folder is open.
  bool in_folder() const { return depth_ > 0; }
  // The rank of the deepest open folder.
  int rank() const { return levels_[depth_].rank; }
  // How many folders are open.
  int depth() const { return depth_; }

 private:
  FolderFiles* files_ = nullptr;
  dos::Stream* log_ = nullptr;
  bool warned_ = false;
  bool entries_ = false;  // written: no line names the document after them

  // Each open list with its stream, its folder file's number and the rank
  // of the heading that started it.
  struct Level {
    dos::Stream* list;
    int number;
    int rank;
  };
  Level levels_[url_list::kMaxNesting];
  int depth_ = 0;
};

// The outline of a page's headings: an <hN> holds what follows it up to the
// next heading of rank N or higher.
class OutlineFolders final : public LinkSink {
 public:
  void begin(TreeLists* lists) { lists_ = lists; }
  void link(std::string_view text, std::string_view url) override;
  void heading(int rank, std::string_view text) override;
  void finish() {}

 private:
  TreeLists* lists_ = nullptr;
};

// A bookmark file's folders: a heading (not the <h1>, the file's title) and
// the <dl> after it.
class BookmarkFolders final : public LinkSink {
 public:
  BookmarkFolders() : LinkSink(true) {}
  void begin(TreeLists* lists);
  void link(std::string_view text, std::string_view url) override;
  void heading(int rank, std::string_view text) override;
  void list(bool ends) override;
  void bookmark(std::string_view text, std::string_view url, std::string_view attributes) override;
  void folder_heading(int rank, std::string_view text, std::string_view attributes) override;
  void separator() override;
  void description(std::string_view text) override;
  void document_title(std::string_view text) override;
  void finish() { end_pending_folder(); }

 private:
  void end_pending_folder();
  std::string_view pending_attributes() const { return {pending_attributes_, pending_attributes_length_}; }

  TreeLists* lists_ = nullptr;
  // The name of a folder whose list has not begun; how many <dl> are open,
  // one inside the other; and for each open folder, how many were open
  // outside its own. A <dl> that is no folder's, or a folder's too deep to
  // have a list of its own, needs no record: its </dl> ends the folder whose
  // record it meets, or none.
  bool pending_ = false;
  char pending_name_[kFieldLimit];
  std::size_t pending_length_ = 0;
  // Its attributes, left out when they are longer than this room, which
  // dates and marks never are.
  char pending_attributes_[4096];
  std::size_t pending_attributes_length_ = 0;
  // Whether a description may follow: the last entry was a bookmark.
  bool after_bookmark_ = false;
  long lists_open_ = 0;
  long folder_lists_[url_list::kMaxNesting] = {};
};

class ListTree {
 public:
  using Files = FolderFiles::Names;

  // Takes the names of the run's files, before any is opened. Returns
  // false, saying why, when the output's name gives no names for folder
  // files.
  bool name_files(const Files& files) { return files_.name(files); }
  // Notes the new file of the top list, `top_list`, just opened
  // (FolderFiles::note_new_top()).
  void note_new_top(const dos::Stream* top_list) { files_.note_new_top(top_list); }
  // Starts the tree of a page of `format`: its top list is written to
  // `top_list`, and the folder lines to `log` too unless it is null.
  void begin(dos::Stream* top_list, dos::Stream* log, PageFormat format);
  // Where the tokenizer reports to.
  LinkSink* sink() { return by_lists_ ? static_cast<LinkSink*>(&bookmark_) : &outline_; }
  // Ends the tree: every open folder ends. Returns 0 when every folder file
  // is whole, -1 after a failure, which was said: the caller then calls
  // abandon().
  int finish();
  // True after a failure, which was said: the rest of the page changes
  // nothing.
  bool failed() const { return files_.failed(); }
  // Puts the tree in place, `top_list` its top list, finished
  // (FolderFiles::put_in_place()).
  int put_in_place(dos::Stream* top_list) { return files_.put_in_place(top_list); }
  // Removes what the run made, for a run that failed.
  void abandon() { files_.abandon(); }

 private:
  FolderFiles files_;
  TreeLists lists_;
  bool by_lists_ = false;
  OutlineFolders outline_;
  BookmarkFolders bookmark_;
};

}  // namespace parn

#endif  // LINK_EXTRACTOR_LIST_TREE_H_
