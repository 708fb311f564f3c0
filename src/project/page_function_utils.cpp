#include "project/page_function_utils.hpp"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files.hpp"
#include "core/text.hpp"
#include "project/fileutils.hpp"

namespace kestrafin::project {
namespace {

constexpr char kSeparator = '/';
constexpr std::size_t kMaxBlockLines = 20;

constexpr std::string_view kCommentsKind = "comments";
constexpr std::string_view kFunctionKind = "function";

// Bigger than the engine's default so that a set of a few hundred step patterns keeps its
// automaton in memory; a set that still runs out falls back to one pattern at a time.
constexpr int64_t kPatternMemory = 64 << 20;

RE2::Options quiet_options() {
  RE2::Options options(RE2::Quiet);
  options.set_max_mem(kPatternMemory);
  return options;
}

// The next function block at or after `from`: a line feed, "^^", the block text, "^^", a
// line feed, where the block text holds no caret except as the first of "^!^". Returns the
// block text and moves `from` past the closing line feed; nothing when no block follows.
// The block text is the longest run of such text after the opening "^^", so a start that
// is not followed by "^^" and a line feed right after its run opens no block.
std::optional<std::string_view> next_block(std::string_view text, std::size_t& from) {
  for (std::size_t start = text.find("\n^^", from); start != std::string_view::npos;
       start = text.find("\n^^", start + 1)) {
    std::size_t end = start + 3;
    for (;;) {
      end = text.find('^', end);
      if (end == std::string_view::npos || text.compare(end, 3, "^!^") != 0) break;
      end += 3;
    }
    if (end == std::string_view::npos) return std::nullopt;  // no caret left: no block can close
    if (text.compare(end, 3, "^^\n") == 0) {
      from = end + 3;
      return text.substr(start + 3, end - start - 3);
    }
  }
  return std::nullopt;
}

// Removes every run from a "::" to the last "::" of the same line, and, when `groups` is
// set, also every "(" to the first ")" after it on the same line, scanning from the left:
// what the patterns "::.*::" and "(\(.*?\))|(::.*::)" remove, as "." stops at a line feed.
std::string remove_runs(std::string_view text, bool groups) {
  constexpr auto none = std::string_view::npos;
  std::string result;
  result.reserve(text.size());
  std::size_t line_end = none;     // the line feed ending the line at `i`, or the text's end
  std::size_t last_colons = none;  // where that line's last "::" starts
  std::size_t next_close = 0;      // the first ")" after the last "(" looked at
  for (std::size_t i = 0; i < text.size();) {
    if (line_end == none || i > line_end) {
      line_end = std::min(text.find('\n', i), text.size());
      const std::size_t found = text.substr(i, line_end - i).rfind("::");
      last_colons = found == none ? none : i + found;
    }
    if (groups && text[i] == '(') {
      if (next_close <= i) next_close = std::min(text.find(')', i + 1), text.size());
      if (next_close < line_end) {
        i = next_close + 1;
        continue;
      }
    } else if (text.compare(i, 2, "::") == 0 && last_colons != none && last_colons >= i + 2) {
      i = last_colons + 2;
      continue;
    }
    result.push_back(text[i]);
    ++i;
  }
  return result;
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

void remove_all(std::string& text, std::string_view what) {
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    result.append(text, from, at - from);
    from = at + what.size();
  }
  result.append(text, from, std::string::npos);
  text = std::move(result);
}

void replace_all(std::string& text, char what, std::string_view with) {
  std::string result;
  result.reserve(text.size() + 16);
  for (char c : text) {
    if (c == what) {
      result.append(with);
    } else {
      result.push_back(c);
    }
  }
  text = std::move(result);
}

std::string_view before_first(std::string_view text, char stop) { return text.substr(0, text.find(stop)); }

std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

// The project folder leaves the file's path only where it begins it, as whole folders: a
// project "/data" keeps the "data" of "/data/page/database".
std::string_view without_project_prefix(std::string_view file, std::string_view proj_path) {
  if (proj_path.empty() || !file.starts_with(proj_path)) return file;
  if (proj_path.back() == kSeparator || file.size() == proj_path.size() || file[proj_path.size()] == kSeparator) {
    return file.substr(proj_path.size());
  }
  return file;
}

bool is_selected_kind(std::string_view path, bool mobile) {
  if (mobile) return ends_with(path, ".mpage.zelt") || ends_with(path, ".mcomponent.zelt");
  return ends_with(path, ".page.zelt") || ends_with(path, ".component.zelt");
}

// Depth first, each folder's entries in the order the file system gives them; names that
// are not UTF-8 are passed over, and the walk keeps within the bounds of WalkGuard.
void walk(const std::string& folder, FolderReader reader, bool through_link, bool mobile, WalkGuard& guard,
          std::vector<std::string>& files) {
  if (!reader.is_open() || guard.admit(reader, through_link) != nullptr) return;
  while (const dirent* entry = guard.next(reader)) {
    const std::string_view name = entry->d_name;
    if (!is_valid_utf8(name)) continue;
    std::string path = join_path(folder, name);
    switch (reader.kind_of(*entry)) {
      case EntryKind::folder:
        walk(path, FolderReader::open_at(reader.fd(), entry->d_name), reader.is_link(*entry), mobile, guard, files);
        break;
      case EntryKind::unreadable:
        break;
      default:
        if (is_selected_kind(path, mobile)) files.push_back(std::move(path));
    }
  }
  guard.leave();
}

// The whole file when it is a readable regular file of valid UTF-8. Anything else (a
// folder, a pipe that would block, a device) is no page file.
std::optional<std::string> read_page_text(const std::string& path) {
  auto text = read_file(path, {.max_bytes = no_size_limit});
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::size_t count_lines(std::string_view block) {
  auto feeds = static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
  bool tail = !block.empty() && block.back() != '\n';
  return feeds + (tail ? 1 : 0);
}

std::vector<std::string_view> split_lines(std::string_view block) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t at = block.find('\n'); at != std::string_view::npos; at = block.find('\n', from)) {
    lines.push_back(block.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(block.substr(from));
  return lines;
}

// The called function's qualified name from a call line, or empty.
std::string called_function_name(const std::string& file, const std::string& proj_path, std::string_view line) {
  std::string call = remove_runs(trim_unicode(line), false);
  // The name ends where its arguments begin: "((" nested parameters or "[[" values. Cut
  // there first, so that arguments neither stay in a local name nor make it look qualified.
  std::string_view name = before_first(before_first(call, '('), '[');
  std::string qualified = qualify_function_name(file, proj_path, name);
  remove_all(qualified, "__");
  return trimmed(qualified);
}

// Steps and dependencies of one block, or nothing when a body line is not recognised.
std::optional<PageFunction> parse_block(const std::string& proj_path, const std::string& file, std::string_view block,
                                        LineClassifier& classifier) {
  if (count_lines(block) > kMaxBlockLines) return std::nullopt;
  auto lines = split_lines(block);
  PageFunction function;
  function.name = qualify_function_name(file, proj_path, lines.front());
  function.file_path = file;
  for (std::size_t index = 1; index < lines.size(); ++index) {
    std::string_view line = lines[index];
    if (trim_unicode(line).empty()) continue;
    const std::string* kind = classifier.classify(line);
    if (kind == nullptr) return std::nullopt;
    if (*kind == kCommentsKind) continue;
    if (*kind == kFunctionKind) {
      std::string called = called_function_name(file, proj_path, line);
      if (called.empty()) continue;
      function.steps.push_back(called);
      function.dependencies.push_back(std::move(called));
      continue;
    }
    function.steps.push_back(*kind);
  }
  return function;
}

}  // namespace

void PageFunctionMap::insert_or_replace(PageFunction function) {
  auto found = index_.find(function.name);
  if (found != index_.end()) {
    functions_[found->second] = std::move(function);
    return;
  }
  index_.emplace(function.name, functions_.size());
  functions_.push_back(std::move(function));
}

const PageFunction* PageFunctionMap::find(std::string_view name) const {
  auto index = index_of(name);
  return index ? &functions_[*index] : nullptr;
}

std::optional<std::size_t> PageFunctionMap::index_of(std::string_view name) const {
  auto found = index_.find(name);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

struct LineClassifier::Patterns {
  std::unique_ptr<RE2::Set> set;       // null when no pattern compiled into it
  std::vector<std::size_t> set_entry;  // set index -> entry index
};

std::shared_ptr<const LineClassifier::Patterns> LineClassifier::compile(const TextMap& patterns) {
  auto compiled = std::make_shared<Patterns>();
  auto set = std::make_unique<RE2::Set>(quiet_options(), RE2::UNANCHORED);
  std::size_t entry = 0;
  for (const auto& [kind, pattern] : patterns) {
    if (set->Add(pattern, nullptr) >= 0) compiled->set_entry.push_back(entry);
    ++entry;
  }
  if (!compiled->set_entry.empty() && set->Compile()) compiled->set = std::move(set);
  return compiled;
}

LineClassifier::LineClassifier(const TextMap& patterns) : LineClassifier(patterns, compile(patterns)) {}

LineClassifier::LineClassifier(const TextMap& patterns, std::shared_ptr<const Patterns> compiled)
    : patterns_(patterns), compiled_(std::move(compiled)) {}

LineClassifier::~LineClassifier() = default;

const std::string* LineClassifier::classify(std::string_view line) {
  std::string_view text = trim_unicode(line);
  auto known = seen_.find(text);
  std::optional<std::size_t> entry;
  if (known != seen_.end()) {
    entry = known->second;
  } else {
    entry = match_all(text);
    seen_.emplace(std::string(text), entry);
  }
  if (!entry) return nullptr;
  return &patterns_.entries()[*entry].first;
}

std::optional<std::size_t> LineClassifier::match_all(std::string_view line) {
  if (!compiled_->set) {
    if (compiled_->set_entry.empty()) return std::nullopt;  // no pattern compiles
    return match_one_by_one(line);
  }
  std::vector<int> matched;
  RE2::Set::ErrorInfo info{RE2::Set::kNoError};
  if (compiled_->set->Match(line, &matched, &info)) {
    int first = *std::min_element(matched.begin(), matched.end());
    return compiled_->set_entry[static_cast<std::size_t>(first)];
  }
  if (info.kind == RE2::Set::kNoError) return std::nullopt;
  return match_one_by_one(line);
}

std::optional<std::size_t> LineClassifier::match_one_by_one(std::string_view line) {
  auto& singles = one_by_one_;
  if (singles.empty()) {
    for (const auto& entry : patterns_) singles.push_back(std::make_unique<RE2>(entry.second, quiet_options()));
  }
  for (std::size_t entry = 0; entry < singles.size(); ++entry) {
    if (singles[entry]->ok() && RE2::PartialMatch(line, *singles[entry])) return entry;
  }
  return std::nullopt;
}

void collect_page_files(const std::string& folder, const std::string& test_case_type, std::vector<std::string>& files) {
  WalkGuard guard;
  walk(folder, FolderReader::open_path(folder), false, test_case_type == "mobile", guard, files);
}

std::string qualify_function_name(std::string_view file, std::string_view proj_path, std::string_view written_name) {
  if (written_name.find('>') != std::string_view::npos) {
    std::string name(written_name);
    remove_all(name, "__");
    return trimmed(before_first(before_first(name, '('), '['));
  }
  std::string name(without_project_prefix(file, proj_path));
  name.push_back(kSeparator);
  for (std::string_view suffix : {".mpage.zelt", ".mcomponent.zelt", ".page.zelt", ".component.zelt"}) {
    remove_all(name, suffix);
  }
  if (auto page = name.find("page"); page != std::string::npos) name.erase(page, 4);
  name.erase(0, name.find_first_not_of(kSeparator));
  replace_all(name, kSeparator, " > ");
  name.append(before_first(written_name, '['));
  name = remove_runs(name, true);
  remove_all(name, "__");
  return trimmed(name);
}

std::vector<PageFunction> read_function_blocks(const std::string& proj_path, const std::string& file,
                                               LineClassifier& classifier) {
  std::vector<PageFunction> functions;
  auto text = read_page_text(file);
  if (!text) return functions;
  std::size_t from = 0;
  while (auto block = next_block(*text, from)) {
    auto function = parse_block(proj_path, file, *block, classifier);
    if (function && !function->steps.empty()) functions.push_back(std::move(*function));
  }
  return functions;
}

void parse_function_blocks(const std::string& proj_path, const std::string& file, PageFunctionMap& functions,
                           LineClassifier& classifier) {
  for (auto& function : read_function_blocks(proj_path, file, classifier)) {
    functions.insert_or_replace(std::move(function));
  }
}

std::vector<std::string_view> function_blocks(std::string_view text) {
  std::vector<std::string_view> blocks;
  std::size_t from = 0;
  while (auto block = next_block(text, from)) blocks.push_back(*block);
  return blocks;
}

std::string remove_call_decorations(std::string_view text, bool parameter_lists) {
  return remove_runs(text, parameter_lists);
}

namespace {

constexpr std::size_t kFilesPerReader = 64;  // fewer files than this are not worth a thread
constexpr unsigned kMaxReaders = 8;

// Reads the files' blocks, each file's functions at the file's index. Files are handed out
// one at a time to the calling thread and up to seven more, so one large file does not hold
// up a whole share. A thread that cannot be started leaves its share to the others.
std::vector<std::vector<PageFunction>> read_all_files(const std::string& proj_path,
                                                      const std::vector<std::string>& files,
                                                      const LineClassifier& classifier) {
  std::vector<std::vector<PageFunction>> by_file(files.size());
  std::atomic<std::size_t> next_file{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto read_share = [&] {
    try {
      LineClassifier own = classifier.fork();
      for (std::size_t index = next_file++; index < files.size(); index = next_file++) {
        by_file[index] = read_function_blocks(proj_path, files[index], own);
      }
    } catch (...) {
      next_file = files.size();  // the others stop at their next file
      std::scoped_lock hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
  const auto wanted = std::min<std::size_t>({files.size() / kFilesPerReader, hardware, kMaxReaders});
  std::vector<std::thread> readers;
  for (std::size_t extra = 1; extra < wanted; ++extra) {
    try {
      readers.emplace_back(read_share);
    } catch (const std::system_error&) {
      break;
    }
  }
  read_share();
  for (auto& reader : readers) reader.join();
  if (failure) std::rethrow_exception(failure);
  return by_file;
}

}  // namespace

PageFunctionMap scan_page_functions(const PageScanInput& input) {
  std::vector<std::string> files;
  if (input.pages) {
    files = *input.pages;
  } else {
    std::string page_folder = input.projPath.empty() ? std::string("page") : join_path(input.projPath, "page");
    collect_page_files(page_folder, input.testCaseType, files);
  }
  TextMap no_patterns;
  LineClassifier classifier(input.syntaxPatterns ? *input.syntaxPatterns : no_patterns);
  std::vector<std::vector<PageFunction>> by_file = read_all_files(input.projPath, files, classifier);
  // Entered in file order, so later files replace earlier functions exactly as a reading
  // file by file would.
  PageFunctionMap functions;
  for (auto& file_functions : by_file) {
    for (auto& function : file_functions) functions.insert_or_replace(std::move(function));
  }
  return functions;
}

}  // namespace kestrafin::project
