#include "project/file_tree.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/text.hpp"
#include "project/fileutils.hpp"

namespace kestrafin::project {
namespace {

using FileTypes = std::vector<std::pair<std::string, std::string>>;

// Type names ordered so that the first fitting suffix is the answer: longest suffix first,
// then type name, so the result never depends on the order the caller's map arrived in.
class FileTyper {
 public:
  explicit FileTyper(const FileTypes& file_types) {
    for (const auto& [type_name, suffix] : file_types) {
      if (type_name != folder_type) candidates_.push_back({suffix, type_name});
    }
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
      if (a.suffix.size() != b.suffix.size()) return a.suffix.size() > b.suffix.size();
      return a.type_name < b.type_name;
    });
  }

  std::string type_of(std::string_view path) const {
    for (const auto& candidate : candidates_) {
      if (path.ends_with(candidate.suffix)) return candidate.type_name;
    }
    return {};
  }

 private:
  struct Candidate {
    std::string suffix;
    std::string type_name;
  };
  std::vector<Candidate> candidates_;
};

std::vector<std::string> suffixes_of(const FileTypes& file_types) {
  std::vector<std::string> suffixes;
  for (const auto& entry : file_types) suffixes.push_back(entry.second);
  return suffixes;
}

std::vector<std::string> type_names_of(const FileTypes& file_types) {
  std::vector<std::string> names;
  for (const auto& entry : file_types) names.push_back(entry.first);
  return names;
}

std::string last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return std::string(path);
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string name_text(std::string_view raw) { return is_utf8(raw) ? std::string(raw) : utf8_lossy(raw); }

class TreeWalker {
 public:
  explicit TreeWalker(const FileTreeOptions& options)
      : options_(options),
        type_names_(type_names_of(options.file_types)),
        filter_(suffixes_of(options.file_types), &type_names_),
        typer_(options.file_types),
        expanded_(options.expand_preferences.begin(), options.expand_preferences.end()) {}

  FileNode walk(const std::string& dir_path) {
    FileNode root;
    root.name = last_component(dir_path);
    root.path = dir_path;
    fill(root, FolderReader::open_path(dir_path), true);
    finish_folder(root);
    return root;
  }

 private:
  struct SortItem {
    bool is_folder;
    std::string lowered_name;
    FileNode node;
  };

  // Lists the entries of an open folder into `node`. `path_is_utf8` tells whether the
  // folder's real path (not its display text) is valid UTF-8.
  void fill(FileNode& node, FolderReader reader, bool path_is_utf8) {
    if (!reader.is_open() || walk_path_.contains(reader.id()) || walk_path_.full()) return;
    walk_path_.push(reader.id());
    std::vector<SortItem> items;
    while (const dirent* entry = reader.next()) add_entry(node, reader, *entry, path_is_utf8, items);
    walk_path_.pop();
    if (items.size() > 1) {
      std::stable_sort(items.begin(), items.end(), [](const SortItem& a, const SortItem& b) {
        if (a.is_folder != b.is_folder) return a.is_folder;
        return a.lowered_name < b.lowered_name;
      });
    }
    node.links.reserve(items.size());
    for (auto& item : items) node.links.push_back(std::move(item.node));
  }

  void add_entry(const FileNode& parent, const FolderReader& reader, const dirent& entry, bool parent_is_utf8,
                 std::vector<SortItem>& items) {
    const std::string_view raw_name = entry.d_name;
    std::string name = name_text(raw_name);
    if (is_lock_file_name(name)) return;
    const EntryKind kind = reader.kind_of(entry);
    if (kind == EntryKind::unreadable) return;
    if (kind == EntryKind::folder) {
      if (!options_.allow_all_files && is_reserved_folder(name)) return;
      FileNode child;
      child.path = join_path(parent.path, name);
      child.name = std::move(name);
      fill(child, FolderReader::open_at(reader.fd(), entry.d_name), parent_is_utf8 && is_utf8(raw_name));
      finish_folder(child);
      if (options_.hide_empty_dir && child.key == empty_folder_key) return;
      items.push_back({true, lower_case(child.name), std::move(child)});
      return;
    }
    if (!filter_.admits_entry(parent.path, parent_is_utf8, raw_name)) return;
    FileNode file;
    file.path = join_path(parent.path, name);
    file.key = file.path;
    file.type = typer_.type_of(file.path);
    file.name = std::move(name);
    items.push_back({false, lower_case(file.name), std::move(file)});
  }

  void finish_folder(FileNode& node) const {
    node.key = (options_.hide_empty_dir && node.links.empty()) ? std::string(empty_folder_key) : node.path;
    node.type = folder_type;
    node.is_expanded = options_.expand_all || expanded_.count(node.path) > 0;
  }

  const FileTreeOptions& options_;
  std::vector<std::string> type_names_;
  SuffixFilter filter_;
  FileTyper typer_;
  std::unordered_set<std::string> expanded_;
  WalkPath walk_path_;
};

}  // namespace

FileNode build_file_tree(const std::string& dir_path, const FileTreeOptions& options) {
  return TreeWalker(options).walk(dir_path);
}

bool compare_file_nodes(const FileNode& a, const FileNode& b) {
  const bool a_folder = a.type == folder_type;
  const bool b_folder = b.type == folder_type;
  if (a_folder != b_folder) return a_folder;
  return lower_case(a.name) < lower_case(b.name);
}

std::string file_type_of(std::string_view path, const FileTypes& file_types) {
  return FileTyper(file_types).type_of(path);
}

// Moves the tree's texts into the JSON records and sizes every container once: a tree of
// hundreds of thousands of entries is otherwise dominated by allocations.
Json to_json(FileNode&& node) {
  Json links = Json::array();
  auto& list = links.get_ref<Json::array_t&>();
  list.reserve(node.links.size());
  for (auto& child : node.links) list.push_back(to_json(std::move(child)));
  Json object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  members.reserve(6);
  // Appended directly: the keys are known to be distinct, so no lookup is needed.
  members.emplace_back("name", std::move(node.name));
  members.emplace_back("path", std::move(node.path));
  members.emplace_back("key", std::move(node.key));
  members.emplace_back("links", std::move(links));
  members.emplace_back("type", std::move(node.type));
  members.emplace_back("isExpanded", node.is_expanded);
  return object;
}

Json to_json(const FileNode& node) { return to_json(FileNode(node)); }

}  // namespace kestrafin::project
