#include "link_extractor/list_tree.h"

#include <algorithm>
#include <cstring>

#include "link_extractor/list_lines.h"
#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/same_file.h"
#include "util/decimal.h"

namespace parn {

namespace {

// A file name's directory (up to its last "/", kept) and the rest.
std::string_view directory_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return {name.data(), slash == name.npos ? 0 : slash + 1};
}

// True when `name`, in an include line, opens the file it names: it holds no
// byte that breaks the line, and no space begins it, which opening skips.
bool includes_as_written(std::string_view name) {
  if (name.empty() || name.front() == ' ') return false;
  for (const char c : name) {
    if (breaks_line(c)) return false;
  }
  return true;
}

}  // namespace

bool ListTree::name_files(const Files& files) {
  files_ = files;
  // Opening skips the spaces before a name, so the folder files sit beside
  // the file opened.
  std::string_view top = files.top;
  top.remove_prefix(std::min(top.find_first_not_of(' '), top.size()));
  directory_ = directory_of(top);
  std::string_view base = top;
  base.remove_prefix(directory_.size());
  // A dot that begins the name starts no extension.
  const std::size_t dot = base.rfind('.');
  const std::size_t stem = dot == base.npos || dot == 0 ? base.size() : dot;
  stem_ = {base.data(), stem};
  extension_ = {base.data() + stem, base.size() - stem};
  if (!includes_as_written(base) || !folder_file_name(1)) {
    dos::write_format(dos::messages(), "%s: no name for folder files\n", {files.top});
    return false;
  }
  return true;
}

void ListTree::begin(dos::Stream* top_list, dos::Stream* log, PageFormat format) {
  log_ = log;
  folders_are_lists_ = rules_for(format).lists_are_folders;
  failed_ = warned_ = pending_ = false;
  folders_ = flattened_ = lists_ = 0;
  levels_[0] = {top_list, 0, 0};
  depth_ = 0;
}

bool ListTree::folder_file_name(int number) {
  char digits[util::kDecimalRoom];
  char* const digits_end = digits + sizeof digits;
  const char* const first = util::decimal_before(digits_end, number);
  const std::string_view decimal(first, static_cast<std::size_t>(digits_end - first));
  const std::size_t size = directory_.size() + stem_.size() + 1 + decimal.size() + extension_.size();
  if (size >= sizeof path_) return false;
  char* to = path_;
  const auto put = [&](std::string_view part) {
    std::memcpy(to, part.data(), part.size());
    to += part.size();
  };
  put(directory_);
  put(stem_);
  *to++ = '-';
  put(decimal);
  put(extension_);
  *to = '\0';
  include_name_ = std::string_view(path_ + directory_.size(), size - directory_.size());
  return true;
}

void ListTree::fail(const dos::Format& message) {
  if (!failed_) dos::write_format(dos::messages(), message, {path_});
  failed_ = true;
}

void ListTree::heading(int rank, std::string_view text) {
  if (folders_are_lists_) {
    // The <h1> names the file; any other heading a folder, once its list
    // begins.
    end_pending_folder();
    if (rank == 1) return;
    pending_ = true;
    pending_length_ = text.size();
    std::memcpy(pending_name_, text.data(), text.size());
    return;
  }
  if (text.empty()) return;
  // The heading ends every open section of its rank or a lower one (an
  // outline has six ranks, so none is ever flattened).
  while (depth_ + flattened_ > 0 && levels_[depth_].rank >= rank) end_folder();
  start_folder(text, rank);
}

void ListTree::list(bool ends) {
  const bool folder_list = pending_ && !ends;
  if (folder_list) {
    pending_ = false;
  } else {
    end_pending_folder();
  }
  if (!ends) {
    if (lists_ < kMaxLists) {
      std::uint64_t& word = folder_lists_[lists_ / 64];
      const std::uint64_t bit = std::uint64_t{1} << (lists_ % 64);
      word = folder_list ? word | bit : word & ~bit;
    }
    if (folder_list) start_folder({pending_name_, pending_length_}, 0);
    ++lists_;
    return;
  }
  if (lists_ == 0) return;  // a </dl> that closes no list
  --lists_;
  if (lists_ < kMaxLists && (folder_lists_[lists_ / 64] >> (lists_ % 64) & 1)) {
    end_folder();
  }
}

// A folder's heading that no list followed: an empty folder.
void ListTree::end_pending_folder() {
  if (!pending_) return;
  pending_ = false;
  start_folder({pending_name_, pending_length_}, 0);
  end_folder();
}

void ListTree::link(std::string_view text, std::string_view url) {
  end_pending_folder();
  if (!failed_) write_link_line<Markup::kEscaped>(levels_[depth_].list, text, url);
}

void ListTree::start_folder(std::string_view name, int rank) {
  if (depth_ + 1 == url_list::kMaxNesting) {
    ++flattened_;
    if (!warned_) dos::write_text(dos::warnings(), "folders deeper than 8 levels are flattened\n");
    warned_ = true;
    return;
  }
  ++folders_;
  dos::Stream* list = nullptr;
  if (!failed_ && open_folder_file(name)) {
    list = dos::open_write(path_);
    if (!list) fail("%s: file open error\n");
  }
  levels_[++depth_] = {list, folders_, rank};
}

// Checks the next folder file's name and writes its include line.
bool ListTree::open_folder_file(std::string_view name) {
  if (!folder_file_name(folders_)) {
    fail("%s: file open error\n");
    return false;
  }
  dos::keep_messages_out_of(path_, dos::Use::kWrite);
  // The page, the output and the log stay as they are.
  for (const char* other : {files_.page, files_.top, files_.log}) {
    if (other && dos::same_file(path_, other)) {
      fail("%s: bad file name\n");
      return false;
    }
  }
  write_folder_line(levels_[depth_].list, log_, name, include_name_);
  return true;
}

void ListTree::end_folder() {
  if (flattened_ > 0) {
    --flattened_;
    return;
  }
  if (depth_ == 0) return;
  Level& level = levels_[depth_--];
  if (!level.list) return;
  if (failed_) {
    dos::discard(level.list);
    return;
  }
  const int kept = dos::keep(level.list);
  if (kept != 0) folder_file_name(level.number);
  if (kept == dos::kTooManyKept) fail("%s: too many folder files\n");
  if (kept != 0) fail("%s: file write error\n");
}

int ListTree::finish() {
  end_pending_folder();
  while (depth_ + flattened_ > 0) end_folder();
  return failed_ ? -1 : 0;
}

}  // namespace parn
