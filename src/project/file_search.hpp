#pragma once

// Search in the project's files: every file under a folder that passes a file-name suffix
// filter and, on request, contains a text. Files are read in chunks, so memory stays flat
// however large a file is.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrafin::project {

struct SearchRequest {
  std::string text;
  std::vector<std::string> file_extensions;  // file-name suffixes; empty admits every file
  bool match_content = false;
};

// Told about every file or folder that had to be left out because it could not be read
// (or is not UTF-8 text), with the path and the reason.
using SkipReporter = std::function<void(std::string_view path, std::string_view reason)>;

// Writes "search: skipped PATH: REASON" to standard error.
void report_skip_to_stderr(std::string_view path, std::string_view reason);

// The paths of the matching files under `folder`, in walk order: each subfolder's results
// stand at its place among its parent's entries. Paths are the folder's path joined with
// the raw entry names, so they may hold bytes that are not UTF-8. Never fails: a path that
// is not a folder gives no results, and what cannot be read is reported and left out.
std::vector<std::string> search_in_folder(const std::string& folder, const SearchRequest& request,
                                          const SkipReporter& report_skip = report_skip_to_stderr);

// Whether the file at `path` is UTF-8 text containing `text`.
enum class ContentCheck { contains, lacks, cannot_open, not_utf8, read_failed };
struct ContentResult {
  ContentCheck check = ContentCheck::lacks;
  std::string reason;  // the failure's description for not_utf8 and read_failed
};
ContentResult check_file_content(const std::string& path, std::string_view text);

}  // namespace kestrafin::project
