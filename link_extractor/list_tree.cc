#include "link_extractor/list_tree.h"

#include <cstring>

#include "link_extractor/list_lines.h"
#include "text_stream/console.h"

namespace parn {

void TreeLists::begin(dos::Stream* top_list, dos::Stream* log, FolderFiles* files) {
  files_ = files;
  log_ = log;
  warned_ = false;
  entries_ = false;
  levels_[0] = {top_list, 0, 0};
  depth_ = 0;
}

void TreeLists::link(std::string_view text, std::string_view url, std::string_view attributes) {
  entries_ = true;
  if (files_->failed()) return;
  if (attributes.empty()) {
    write_link_line<Markup::kEscaped>(levels_[depth_].list, text, url);
  } else {
    write_attributed_link_line(levels_[depth_].list, text, url, attributes);
  }
}

void TreeLists::separator() {
  entries_ = true;
  if (!files_->failed()) dos::write_format(levels_[depth_].list, url_list::kSeparatorLine, {});
}

void TreeLists::description(std::string_view text) {
  entries_ = true;
  if (!files_->failed()) write_text_line(levels_[depth_].list, url_list::kDescriptionLine, text);
}

void TreeLists::document_line(const dos::Format& line, std::string_view text) {
  if (entries_ || files_->failed()) return;
  write_text_line(levels_[0].list, line, text);
}

bool TreeLists::start_folder(std::string_view name, int rank, std::string_view attributes) {
  entries_ = true;
  if (depth_ + 1 == url_list::kMaxNesting) {
    if (!warned_) dos::write_text(dos::warnings(), "folders deeper than 8 levels are flattened\n");
    warned_ = true;
    return false;
  }
  int number = 0;
  dos::Stream* const list = files_->open(name, levels_[depth_].list, log_, &number, attributes);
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
  after_bookmark_ = false;
  lists_open_ = 0;
}

void BookmarkFolders::link(std::string_view text, std::string_view url) { bookmark(text, url, {}); }

void BookmarkFolders::bookmark(std::string_view text, std::string_view url, std::string_view attributes) {
  end_pending_folder();
  lists_->link(text, url, attributes);
  after_bookmark_ = true;
}

void BookmarkFolders::heading(int rank, std::string_view text) { folder_heading(rank, text, {}); }

void BookmarkFolders::folder_heading(int rank, std::string_view text, std::string_view attributes) {
  // The <h1> names the file; any other heading a folder, once its list
  // begins.
  end_pending_folder();
  after_bookmark_ = false;
  if (rank == 1) {
    lists_->document_line(url_list::kHeadingLine, text);
    return;
  }
  pending_ = true;
  pending_length_ = text.size();
  std::memcpy(pending_name_, text.data(), text.size());
  pending_attributes_length_ = attributes.size() <= sizeof pending_attributes_ ? attributes.size() : 0;
  std::memcpy(pending_attributes_, attributes.data(), pending_attributes_length_);
}

void BookmarkFolders::separator() {
  end_pending_folder();
  after_bookmark_ = false;
  lists_->separator();
}

// A description after a bookmark; one of a folder, or of nothing, is not
// kept: a list has no place for it before the folder's entries.
void BookmarkFolders::description(std::string_view text) {
  if (!after_bookmark_) return;
  after_bookmark_ = false;
  lists_->description(text);
}

void BookmarkFolders::document_title(std::string_view text) { lists_->document_line(url_list::kTitleLine, text); }

void BookmarkFolders::list(bool ends) {
  const bool folder_list = pending_ && !ends;
  if (folder_list) {
    pending_ = false;
  } else {
    end_pending_folder();
  }
  if (!ends) {
    after_bookmark_ = false;
    if (folder_list && lists_->start_folder({pending_name_, pending_length_}, 0, pending_attributes())) {
      folder_lists_[lists_->depth()] = lists_open_;
    }
    ++lists_open_;
    return;
  }
  after_bookmark_ = false;
  if (lists_open_ == 0) return;  // a </dl> that closes no list
  --lists_open_;
  if (lists_->in_folder() && folder_lists_[lists_->depth()] == lists_open_) lists_->end_folder();
}

// A folder's heading that no list followed: an empty folder.
void BookmarkFolders::end_pending_folder() {
  if (!pending_) return;
  pending_ = false;
  if (lists_->start_folder({pending_name_, pending_length_}, 0, pending_attributes())) lists_->end_folder();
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
