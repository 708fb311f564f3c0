#pragma once

// The project file tree: one folder listed recursively as FileNode records, folders first,
// each group in lower-cased name order.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "project/fileutils.hpp"

namespace kestrafin::project {

// The key of a folder that has nothing to list when empty folders are to be hidden.
inline constexpr std::string_view empty_folder_key = "__RMQ__EMPTY__";
inline constexpr std::string_view folder_type = "DIR";

struct FileNode {
  std::string name;
  std::string path;
  std::string key;
  std::vector<FileNode> links;
  std::string type;
  bool is_expanded = false;
};

struct FileTreeOptions {
  std::vector<std::pair<std::string, std::string>> file_types;  // type name -> file-name suffix
  std::vector<std::string> expand_preferences;                  // folder paths shown expanded
  bool allow_all_files = false;                                 // also list the reserved folders
  bool hide_empty_dir = false;
  bool expand_all = false;
  WalkGuard::Budget budget;
};

// Lists `dir_path` recursively as the JSON text of its FileNode record, handed to `sink`
// piece by piece as the walk goes. A path that is not a folder, or cannot be read, gives a
// folder record without entries; nothing here fails.
void write_file_tree(const std::string& dir_path, const FileTreeOptions& options, TextSink& sink);

// The same text, whole.
std::string file_tree_json(const std::string& dir_path, const FileTreeOptions& options);

// Tree order: folders before files, then lower-cased names compared as UTF-8 bytes.
bool compare_file_nodes(const FileNode& a, const FileNode& b);

// The file type of a file path: among the types whose suffix the path ends with (exactly,
// case-sensitive), the longest suffix wins, then the smaller type name; the folder type
// "DIR" is never given to a file. Empty when none fits.
std::string file_type_of(std::string_view path, const std::vector<std::pair<std::string, std::string>>& file_types);

}  // namespace kestrafin::project
