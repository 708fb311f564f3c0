#pragma once

// Reading the function blocks of a project's page and component files. Everything here
// only reads: whatever cannot be read or recognised contributes no function, silently.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/args.hpp"

namespace re2 {
class RE2;
}

namespace kestrafin::project {

// One function read from a block.
struct PageFunction {
  std::string name;                       // qualified name
  std::vector<std::string> steps;         // step keys, and qualified names of called functions
  std::string file_path;                  // the file as it was opened
  std::vector<std::string> dependencies;  // called functions in line order, repeats kept
};

// Functions by qualified name. Iteration follows first insertion (file order, then block
// order), which keeps proposals stable from one call to the next; a later function of the
// same name replaces the earlier one in its place.
// Hashes texts and text views alike, so lookups need no copy.
struct PageNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class PageFunctionMap {
 public:
  void insert_or_replace(PageFunction function);
  const PageFunction* find(std::string_view name) const;
  std::optional<std::size_t> index_of(std::string_view name) const;
  const PageFunction& at(std::size_t index) const { return functions_[index]; }
  std::size_t size() const { return functions_.size(); }
  bool empty() const { return functions_.empty(); }
  auto begin() const { return functions_.begin(); }
  auto end() const { return functions_.end(); }

 private:
  std::vector<PageFunction> functions_;
  std::unordered_map<std::string, std::size_t, PageNameHash, std::equal_to<>> index_;
};

// Recognises the kind of a block line from the caller's patterns. All patterns run as one
// set; when several match, the one the caller sent first wins. A pattern the engine
// rejects never matches. Identical lines are classified once.
class LineClassifier {
 public:
  explicit LineClassifier(const TextMap& patterns);
  ~LineClassifier();
  LineClassifier(const LineClassifier&) = delete;
  LineClassifier& operator=(const LineClassifier&) = delete;

  // A classifier for another thread: it shares the compiled patterns (matching them does not
  // change them) and keeps its own record of the lines it has seen.
  LineClassifier fork() const { return LineClassifier(patterns_, compiled_); }

  // The kind of the line (trimmed first), or nothing when no pattern matches it.
  const std::string* classify(std::string_view line);

 private:
  struct Patterns;
  static std::shared_ptr<const Patterns> compile(const TextMap& patterns);
  LineClassifier(const TextMap& patterns, std::shared_ptr<const Patterns> compiled);
  std::optional<std::size_t> match_all(std::string_view line);
  std::optional<std::size_t> match_one_by_one(std::string_view line);

  const TextMap& patterns_;
  std::shared_ptr<const Patterns> compiled_;
  std::vector<std::unique_ptr<re2::RE2>> one_by_one_;  // compiled only when the set cannot do
  std::unordered_map<std::string, std::optional<std::size_t>, PageNameHash, std::equal_to<>> seen_;
};

// What a scan reads: the command's own arguments, unchanged.
struct PageScanInput {
  std::string projPath;
  std::string testCaseType;                       // "mobile" selects the mobile file kinds
  std::optional<std::vector<std::string>> pages;  // files to read instead of walking "page"
  const TextMap* syntaxPatterns = nullptr;
};

// Appends every page or component file under `folder` of the kinds `test_case_type`
// selects, depth first, in the order the file system lists entries. Folder links are
// followed within the bounds of WalkGuard.
void collect_page_files(const std::string& folder, const std::string& test_case_type, std::vector<std::string>& files);

// The texts of the function blocks of a page file's text, in file order: each between a
// line feed and "^^" and a "^^" and a line feed, holding no caret except as the first of
// "^!^"; blocks do not overlap.
std::vector<std::string_view> function_blocks(std::string_view text);

// `text` without every run from a "::" to the last "::" on its line and, when
// `parameter_lists` is set, every "(" up to the first ")" after it on its line, taken
// from the left.
std::string remove_call_decorations(std::string_view text, bool parameter_lists);

// The qualified name of a function named `written_name` in `file`.
std::string qualify_function_name(std::string_view file, std::string_view proj_path, std::string_view written_name);

// The functions of one file's blocks, in block order (a later one of the same name replaces
// an earlier one when they are entered into a PageFunctionMap).
std::vector<PageFunction> read_function_blocks(const std::string& proj_path, const std::string& file,
                                               LineClassifier& classifier);

// Reads one file and enters its functions into `functions`.
void parse_function_blocks(const std::string& proj_path, const std::string& file, PageFunctionMap& functions,
                           LineClassifier& classifier);

// The page files of the project (or the listed ones) and every function in them. Large
// projects are read on several threads; the result is the same as reading file by file.
PageFunctionMap scan_page_functions(const PageScanInput& input);

}  // namespace kestrafin::project
