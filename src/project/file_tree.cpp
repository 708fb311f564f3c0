#include "project/file_tree.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "core/json_text.hpp"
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
      if (type_name == folder_type) continue;
      candidates_.push_back({suffix, type_name});
    }
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
      if (a.suffix.size() != b.suffix.size()) return a.suffix.size() > b.suffix.size();
      return a.type_name < b.type_name;
    });
  }

  std::string_view type_of(std::string_view path) const {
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

std::string name_text(std::string_view raw) { return is_valid_utf8(raw) ? std::string(raw) : utf8_lossy(raw); }

// Writes the tree's JSON text as it walks, folder by folder in tree order, so no record of
// the tree is ever held: only the entries of the folders on the current path, and of the
// text only what the sink has not yet taken. When empty folders are hidden, the text from
// the outermost folder on the path that lists nothing yet is held back, as it may still be
// taken back; once a file is listed, every folder above it is listed too.
class TreeWriter {
 public:
  TreeWriter(const FileTreeOptions& options, StreamedText& out)
      : options_(options),
        type_names_(type_names_of(options.file_types)),
        filter_(suffixes_of(options.file_types), &type_names_),
        typer_(options.file_types),
        expanded_(options.expand_preferences.begin(), options.expand_preferences.end()),
        out_(out),
        guard_(options.budget) {}

  void write_root(const std::string& dir_path) {
    Folder root{last_component(dir_path), dir_path, true};
    // A root that lists nothing has its key rewritten.
    if (options_.hide_empty_dir) hold_from(out_.size());
    write_folder(root, admitted(FolderReader::open_path(dir_path), false));
    out_.finish();
    if (guard_.cut()) {
      std::fprintf(stderr, "file tree: stopped after reading %zu entries under %s\n", guard_.entries_read(),
                   dir_path.c_str());
    }
  }

 private:
  struct Folder {
    std::string name;  // display texts: names that are not UTF-8 are shown lossy
    std::string path;
    bool path_is_utf8;  // whether the real path (not its display text) is valid UTF-8
  };

  struct Entry {
    std::string raw_name;
    std::string name;
    std::string lowered_name;
    bool is_folder;
    bool is_link;
  };

  void write_text(std::string_view key, std::string_view value) {
    out_.append(key);
    append_json_string(out_, value);
  }

  // Writes the folder's record; returns whether it lists any entry.
  bool write_folder(const Folder& folder, FolderReader reader) {
    write_text("{\"name\":", folder.name);
    write_text(",\"path\":", folder.path);
    const std::size_t key_at = out_.size();
    write_text(",\"key\":", folder.path);
    out_.append(",\"links\":[");
    std::size_t listed = 0;
    if (reader.is_open()) {
      std::vector<Entry> entries = read_entries(reader);
      for (const Entry& entry : entries) {
        if (!entry.is_folder && !filter_.admits_entry(folder.path, folder.path_is_utf8, entry.raw_name)) continue;
        if (entry.is_folder ? write_subfolder(folder, reader, entry, listed > 0)
                            : write_file(folder, entry, listed > 0))
          ++listed;
      }
      guard_.leave();
    }
    if (options_.hide_empty_dir && listed == 0) {
      out_.truncate(key_at);
      write_text(",\"key\":", empty_folder_key);
      out_.append(",\"links\":[");
    }
    out_.append("],\"type\":\"DIR\",\"isExpanded\":");
    out_.append(options_.expand_all || expanded_.count(folder.path) > 0 ? "true}" : "false}");
    return listed > 0;
  }

  // Writes the subfolder's record after a comma when `after_another`; returns whether it
  // is listed: always, unless empty folders are hidden and it lists nothing, in which case
  // its text is taken back.
  bool write_subfolder(const Folder& parent, const FolderReader& reader, const Entry& entry, bool after_another) {
    const std::size_t entry_at = out_.size();
    const bool hold_here = options_.hide_empty_dir && unlisted_from_ == StreamedText::no_hold;
    if (hold_here) hold_from(entry_at);
    if (after_another) out_.push_back(',');
    Folder child{entry.name, join_path(parent.path, entry.name), parent.path_is_utf8 && is_valid_utf8(entry.raw_name)};
    const bool listed =
        write_folder(child, admitted(FolderReader::open_at(reader.fd(), entry.raw_name.c_str()), entry.is_link));
    if (listed || !options_.hide_empty_dir) return true;
    out_.truncate(entry_at);
    if (hold_here) release_hold();  // the folder above lists an entry already
    return false;
  }

  bool write_file(const Folder& parent, const Entry& entry, bool after_another) {
    release_hold();  // every folder on the path lists this file
    if (after_another) out_.push_back(',');
    std::string path = join_path(parent.path, entry.name);
    write_text("{\"name\":", entry.name);
    write_text(",\"path\":", path);
    write_text(",\"key\":", path);
    write_text(",\"links\":[],\"type\":", typer_.type_of(path));
    out_.append(",\"isExpanded\":false}");
    return true;
  }

  // The folder, still open when the walk may enter it; a folder it may not enter is listed
  // without entries, as one that cannot be read.
  FolderReader admitted(FolderReader folder, bool through_link) {
    if (folder.is_open() && guard_.admit(folder, through_link) != nullptr) folder.close();
    return folder;
  }

  // The folder's entries that may be listed, in tree order: folders first, then
  // lower-cased names as UTF-8 bytes, ties in the order the folder gave them.
  std::vector<Entry> read_entries(FolderReader& reader) {
    std::vector<Entry> entries;
    while (const dirent* entry = guard_.next(reader)) {
      std::string name = name_text(entry->d_name);
      if (is_lock_file_name(name)) continue;
      const EntryKind kind = reader.kind_of(*entry);
      if (kind == EntryKind::unreadable) continue;
      const bool is_folder = kind == EntryKind::folder;
      if (is_folder && !options_.allow_all_files && is_reserved_folder(name)) continue;
      std::string lowered = lower_case(name);
      entries.push_back(
          {entry->d_name, std::move(name), std::move(lowered), is_folder, is_folder && reader.is_link(*entry)});
    }
    if (entries.size() > 1) {
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.is_folder != b.is_folder) return a.is_folder;
        return a.lowered_name < b.lowered_name;
      });
    }
    return entries;
  }

  void hold_from(std::size_t position) {
    unlisted_from_ = position;
    out_.hold_from(position);
  }
  void release_hold() { hold_from(StreamedText::no_hold); }

  const FileTreeOptions& options_;
  std::vector<std::string> type_names_;
  SuffixFilter filter_;
  FileTyper typer_;
  std::unordered_set<std::string> expanded_;
  StreamedText& out_;
  std::size_t unlisted_from_ = StreamedText::no_hold;
  WalkGuard guard_;
};

}  // namespace

void write_file_tree(const std::string& dir_path, const FileTreeOptions& options, TextSink& sink) {
  StreamedText out(sink);
  TreeWriter(options, out).write_root(dir_path);
}

std::string file_tree_json(const std::string& dir_path, const FileTreeOptions& options) {
  StringSink text;
  write_file_tree(dir_path, options, text);
  return text.take();
}

bool compare_file_nodes(const FileNode& a, const FileNode& b) {
  const bool a_folder = a.type == folder_type;
  const bool b_folder = b.type == folder_type;
  if (a_folder != b_folder) return a_folder;
  return lower_case(a.name) < lower_case(b.name);
}

std::string file_type_of(std::string_view path, const FileTypes& file_types) {
  return std::string(FileTyper(file_types).type_of(path));
}

}  // namespace kestrafin::project
