#include "link_extractor/list_tree.h"

#include <cstring>

#include "link_extractor/list_lines.h"
#include "text_stream/console.h"

namespace parn {

void TreeLists::begin(dos::Stream* top_list, dos::Stream* log, FolderFiles* files) {
  files_ = files;
  log_ = log;
  warned_ = false;
  folders_ = flattened_ = 0;
  levels_[0] = {top_list, 0, 0};
  depth_ = 0;
}

void TreeLists::link(std::string_view text, std::string_view url) {
  if (!files_->failed()) write_link_line<Markup::kEscaped>(levels_[depth_].list, text, url);
}

void TreeLists::start_folder(std::string_view name, int rank) {
  if (depth_ + 1 == url_list::kMaxNesting) {
    ++flattened_;
    if (!warned_) dos::write_text(dos::warnings(), "folders deeper than 8 levels are flattened\n");
    warned_ = true;
    return;
  }
  ++folders_;
  dos::Stream* const list = files_->open(folders_, name, levels_[depth_].list, log_);
  levels_[++depth_] = {list, folders_, rank};
}

void TreeLists::end_folder() {
  if (flattened_ > 0) {
    --flattened_;
    return;
  }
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
    if (lists_open_ < kMaxLists) {
      std::uint64_t& word = folder_lists_[lists_open_ / 64];
      const std::uint64_t bit = std::uint64_t{1} << (lists_open_ % 64);
      word = folder_list ? word | bit : word & ~bit;
    }
    if (folder_list) lists_->start_folder({pending_name_, pending_length_}, 0);
    ++lists_open_;
    return;
  }
  if (lists_open_ == 0) return;  // a </dl> that closes no list
  --lists_open_;
  if (lists_open_ < kMaxLists && (folder_lists_[lists_open_ / 64] >> (lists_open_ % 64) & 1)) {
    lists_->end_folder();
  }
}

// A folder's heading that no list followed: an empty folder.
void BookmarkFolders::end_pending_folder() {
  if (!pending_) return;
  pending_ = false;
  lists_->start_folder({pending_name_, pending_length_}, 0);
  lists_->end_folder();
}

void ListTree::begin(dos::Stream* top_list, dos::Stream* log, PageFormat format) {
  files_.begin();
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
