#include "link_extractor/list_tree.h"

#include <cstring>

#include "link_extractor/list_lines.h"
#include "text_stream/console.h"

namespace parn {

void TreeLists::begin(dos::Stream* top_list, dos::Stream* log, FolderFiles* files) {
  files_ = files;
  log_ = log;
  warned_ = false;
  levels_[0] = {top_list, 0, 0};
  depth_ = 0;
}

void TreeLists::link(std::string_view text, std::string_view url) {
  if (!files_->failed()) write_link_line<Markup::kEscaped>(levels_[depth_].list, text, url);
}

bool TreeLists::start_folder(std::string_view name, int rank) {
  if (depth_ + 1 == url_list::kMaxNesting) {
    if (!warned_) dos::write_text(dos::warnings(), "folders deeper than 8 levels are flattened\n");
    warned_ = true;
    return false;
  }
  int number = 0;
  dos::Stream* const list = files_->open(name, levels_[depth_].list, log_, &number);
  levels_[++depth_] = {list, number, rank};
  return true;
}

void TreeLists::end_folder() {
  if (depth_ == 0) return;
  const Level& level = levels_[depth_--];
  if (level.list) files_->close(level.list, level.number);
}

void OutlineFolders::link(std::string_view text, std::string_view url) { lists_->link(text, url); }

void OutlineFolders::heading(int rank, std::string_view text) {
  // The heading ends every open section of its rank or a lower one (an
  // outline has six ranks, so none is ever flattened). One with no text
  // starts no folder: what follows it goes into the section around it.
  while (lists_->in_folder() && lists_->rank() >= rank) lists_->end_folder();
  if (!text.empty()) lists_->start_folder(text, rank);
}

void BookmarkFolders::begin(TreeLists* lists) {
  lists_ = lists;
  pending_ = false;
  lists_open_ = 0;
}

void BookmarkFolders::link(std::string_view text, std::string_view url) {
  end_pending_folder();
  lists_->link(text, url);
}

void BookmarkFolders::heading(int rank, std::string_view text) {
  // The <h1> names the file; any other heading a folder, once its list
  // begins.
  end_pending_folder();
  if (rank == 1) return;
  pending_ = true;
  pending_length_ = text.size();
  std::memcpy(pending_name_, text.data(), text.size());
}

void BookmarkFolders::list(bool ends) {
  const bool folder_list = pending_ && !ends;
  if (folder_list) {
    pending_ = false;
  } else {
    end_pending_folder();
  }
  if (!ends) {
    if (folder_list && lists_->start_folder({pending_name_, pending_length_}, 0)) {
      folder_lists_[lists_->depth()] = lists_open_;
    }
    ++lists_open_;
    return;
  }
  if (lists_open_ == 0) return;  // a </dl> that closes no list
  --lists_open_;
  if (lists_->in_folder() && folder_lists_[lists_->depth()] == lists_open_) lists_->end_folder();
}

// A folder's heading that no list followed: an empty folder.
void BookmarkFolders::end_pending_folder() {
  if (!pending_) return;
  pending_ = false;
  if (lists_->start_folder({pending_name_, pending_length_}, 0)) lists_->end_folder();
}

void ListTree::begin(dos::Stream* top_list, dos::Stream* log, PageFormat format) {
  lists_.begin(top_list, log, &files_);
  by_lists_ = rules_for(format).lists_are_folders;
  outline_.begin(&lists_);
  bookmark_.begin(&lists_);
}

int ListTree::finish() {
  if (by_lists_) bookmark_.finish();
  while (lists_.in_folder()) lists_.end_folder();
  return files_.failed() ? -1 : 0;
}

}  // namespace parn
