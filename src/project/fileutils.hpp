#pragma once

// Shared pieces of the project file tree and the search in files: the file-name suffix
// test, Unicode lower-casing, the reserved project folders and a folder reader that walks
// by descriptor so that a deep tree never re-resolves long paths.

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"

namespace kestrafin::project {

// Full Unicode lower-casing (root locale) of UTF-8 text; pure ASCII takes a fast path.
std::string lower_case(std::string_view text);

// Folders that hold test-case images, attachments and self-healing data.
bool is_reserved_folder(std::string_view name);

// Office lock files ("'~$'..."), never shown in the tree.
bool is_lock_file_name(std::string_view name);

// Joins a folder path and an entry name with "/", unless the folder already ends in one.
std::string join_path(std::string_view folder, std::string_view name);

// The suffix test of a file path against a list of file-name suffixes, prepared once per
// walk: an empty list admits every file; otherwise the path must be valid UTF-8 and its
// lower-cased form must end with one of the lower-cased suffixes. A suffix whose type name
// is "DIR" (the folder type, with the empty suffix) is passed over.
class SuffixFilter {
 public:
  explicit SuffixFilter(const std::vector<std::string>& suffixes, const std::vector<std::string>* type_names = nullptr);

  bool admits(std::string_view path) const;

  // Same as admits(join_path(folder, name)) for a folder path already known to be valid
  // UTF-8, without building the joined path.
  bool admits_entry(std::string_view folder, bool folder_is_utf8, std::string_view name) const;

 private:
  bool admits_lowered_tail(std::string_view lowered) const;

  bool admit_all_ = false;
  bool any_suffix_spans_folders_ = false;  // a suffix holding "/" needs the whole path
  std::vector<std::string> lowered_suffixes_;
};

bool matches_file_type(std::string_view path, const std::vector<std::string>& suffixes,
                       const std::vector<std::string>* type_names = nullptr);

// What an entry is once links are followed.
enum class EntryKind { folder, regular_file, other, unreadable };

// Identity of an open folder, to notice a link leading back into a folder being walked.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

// An open folder read entry by entry. Opening follows links; failures leave it closed with
// the errno kept.
class FolderReader {
 public:
  static FolderReader open_path(const std::string& path);
  static FolderReader open_at(int parent_fd, const char* name);

  FolderReader(FolderReader&& other) noexcept;
  FolderReader& operator=(FolderReader&& other) noexcept;
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  ~FolderReader();

  bool is_open() const { return dir_ != nullptr; }
  int open_error() const { return error_; }
  int fd() const;
  FolderId id() const { return id_; }

  // The next entry other than "." and "..", or null at the end or on a read error (then
  // read_error() is set).
  const dirent* next();
  int read_error() const { return error_; }

  // The kind of an entry of this folder, following links.
  EntryKind kind_of(const dirent& entry) const;

  // Whether the entry itself is a link.
  bool is_link(const dirent& entry) const;

  void close();

 private:
  FolderReader() = default;
  void adopt(int fd);

  DIR* dir_ = nullptr;
  FolderId id_;
  int error_ = 0;
};

// How many entries one walk reads at most.
struct WalkBudget {
  std::size_t entries = 1'000'000;      // every entry read
  std::size_t linked_entries = 50'000;  // entries read in folders reached through links
};

// The bounds of one walk over a project folder, which may hold links to anywhere (a cloned
// repository can carry any link): a folder on the current path is never entered again (a
// link back up), a link never leads into a folder already entered behind a link (so each
// folder is listed at most twice: once in place, once behind links), virtual file systems
// (/proc, /sys, /dev and their kind) are never entered, the depth is capped, and the
// entries read are counted against a budget, with a smaller one for what lies behind links.
class WalkGuard {
 public:
  static constexpr std::size_t max_depth = 128;

  using Budget = WalkBudget;

  explicit WalkGuard(Budget budget = {});

  // Whether the open folder may be walked, as the next level of the current path; null
  // when it may (it is then on the path until leave()), else why not. `through_link` tells
  // that the folder was reached through a link.
  const char* admit(const FolderReader& folder, bool through_link);
  void leave();

  // The folder's next entry as FolderReader::next() gives it, or null once the budget is
  // spent.
  const dirent* next(FolderReader& folder);

  // Whether entries were left unread because a budget was spent.
  bool cut() const { return cut_; }
  std::size_t entries_read() const { return read_; }

 private:
  bool is_virtual(const FolderReader& folder);

  Budget budget_;
  std::vector<FolderId> path_;   // the folders being walked, outermost first
  std::size_t link_levels_ = 0;  // levels of the path at or below a link
  std::set<std::pair<dev_t, ino_t>> entered_behind_links_;
  std::vector<std::pair<dev_t, bool>> virtual_devices_;
  std::vector<FolderId> virtual_roots_;
  std::size_t read_ = 0;
  std::size_t linked_read_ = 0;
  bool cut_ = false;
};

}  // namespace kestrafin::project
