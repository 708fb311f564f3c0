#include "vcs/status_list.hpp"

#include <dirent.h>
#include <git2/sys/repository.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "core/json_text.hpp"
#include "vcs/gitutils.hpp"

namespace kestrafin::vcs {
namespace {

// A status pass stats every file of the working copy; on one thread that is most of its
// time. Working copies at least this large are split into passes over disjoint sets of
// top-level entries, run side by side, and the lists merged back into one pass's order.
constexpr std::size_t parallel_from_entries = 4000;
constexpr unsigned max_passes = 8;

struct StatusEntry {
  std::string path;
  unsigned flags;
};

// Status numbers: each set flag as its bit position plus one, [0] for none.
void append_numbers(std::string& out, unsigned flags) {
  flags &= ~static_cast<unsigned>(GIT_STATUS_WT_UNREADABLE);
  out.push_back('[');
  if (flags == 0) out.push_back('0');
  bool first = true;
  for (unsigned bit = 0; bit < 16; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    if (!first) out.push_back(',');
    first = false;
    append_json_number(out, bit + 1);
  }
  out.push_back(']');
}

// One status pass: libgit2's defaults with untracked files listed one by one, over the
// whole working copy or over the literal paths given (each with everything below it). A
// pass over paths reads the index the passes share as it was loaded, never reloading it.
std::vector<StatusEntry> status_pass(git_repository* repo, const std::vector<std::string>* paths) {
  git_status_options options;
  git_check(git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION));
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  std::vector<char*> pointers;
  if (paths != nullptr) {
    options.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH | GIT_STATUS_OPT_NO_REFRESH;
    for (const auto& path : *paths) pointers.push_back(const_cast<char*>(path.c_str()));
    options.pathspec = {pointers.data(), pointers.size()};
  }
  StatusList statuses;
  if (int code = git_status_list_new(out(statuses), repo, &options); code < 0)
    throw GitError(generic_failure("failed to get status: " + capture_git_failure(code).message));
  std::vector<StatusEntry> entries;
  const std::size_t count = git_status_list_entrycount(statuses.get());
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(statuses.get(), i);
    const git_diff_delta* delta = entry->head_to_index != nullptr ? entry->head_to_index : entry->index_to_workdir;
    entries.push_back(
        {utf8_from_git(delta == nullptr ? nullptr : delta->old_file.path, "a path in the status list"), entry->status});
  }
  return entries;
}

std::string first_component(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

// The top-level names of the working copy, the index and HEAD's tree, each weighed by
// the index entries below it; empty when the pass is better left whole.
std::map<std::string, std::size_t> top_level_names(git_repository* repo) {
  std::map<std::string, std::size_t> names;
  const char* workdir = git_repository_workdir(repo);
  // Without a working folder the one pass gives the failure; with case-folded paths the
  // pass orders its list in a way a merge by bytes would not reproduce.
  if (workdir == nullptr) return {};
  Config config;
  if (git_repository_config_snapshot(out(config), repo) < 0) {
    git_error_clear();
    return {};
  }
  int ignore_case = 0;
  if (git_config_get_bool(&ignore_case, config.get(), "core.ignorecase") == 0 && ignore_case != 0) return {};
  git_error_clear();
  Index index;
  if (git_repository_index(out(index), repo) < 0) {
    git_error_clear();
    return {};
  }
  const std::size_t count = git_index_entrycount(index.get());
  if (count < parallel_from_entries) return {};
  for (std::size_t i = 0; i < count; ++i) ++names[first_component(git_index_get_byindex(index.get(), i)->path)];

  Object head;
  if (git_revparse_single(out(head), repo, "HEAD^{tree}") == 0) {
    auto* tree = reinterpret_cast<git_tree*>(head.get());
    for (std::size_t i = 0, n = git_tree_entrycount(tree); i < n; ++i)
      names.try_emplace(git_tree_entry_name(git_tree_entry_byindex(tree, i)), 0);
  }
  git_error_clear();
  if (DIR* folder = ::opendir(workdir)) {
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != ".." && name != ".git") names.try_emplace(std::string(name), 0);
    }
    ::closedir(folder);
  }
  return names;
}

// Splits the names into up to `passes` sets of about equal weight.
std::vector<std::vector<std::string>> balanced_sets(const std::map<std::string, std::size_t>& names, unsigned passes) {
  std::vector<std::pair<std::size_t, const std::string*>> by_weight;
  for (const auto& [name, weight] : names) by_weight.emplace_back(weight + 1, &name);
  std::sort(by_weight.begin(), by_weight.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::vector<std::string>> sets(std::min<std::size_t>(passes, by_weight.size()));
  std::vector<std::size_t> loads(sets.size(), 0);
  for (const auto& [weight, name] : by_weight) {
    const auto lightest = static_cast<std::size_t>(std::min_element(loads.begin(), loads.end()) - loads.begin());
    sets[lightest].push_back(*name);
    loads[lightest] += weight;
  }
  return sets;
}

// The passes side by side, each on a repository handle of its own (libgit2 handles are not
// shared between threads), all reading the one index `repo` loaded: reading and parsing it
// again for every pass would cost more than the pass saves. The handles are made and freed
// on the calling thread, so the index is only read while the passes run. The calling
// thread takes the first pass; a pass whose thread cannot start runs there too.
std::vector<StatusEntry> parallel_passes(const std::string& repo_path, git_repository* repo,
                                         const std::vector<std::vector<std::string>>& sets) {
  Index index;
  git_check(git_repository_index(out(index), repo));
  std::vector<Repository> handles(sets.size());
  for (std::size_t pass = 1; pass < sets.size(); ++pass) {
    handles[pass] = open_repo(repo_path);
    git_check(git_repository_set_index(handles[pass].get(), index.get()));
  }
  std::vector<std::vector<StatusEntry>> results(sets.size());
  std::vector<std::exception_ptr> failures(sets.size());
  auto run = [&](std::size_t pass) {
    try {
      results[pass] = status_pass(pass == 0 ? repo : handles[pass].get(), &sets[pass]);
    } catch (...) {
      failures[pass] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> left_over;
  for (std::size_t pass = 1; pass < sets.size(); ++pass) {
    try {
      threads.emplace_back(run, pass);
    } catch (const std::system_error&) {
      left_over.push_back(pass);
    }
  }
  run(0);
  for (std::size_t pass : left_over) run(pass);
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<StatusEntry> merged;
  for (auto& result : results) std::move(result.begin(), result.end(), std::back_inserter(merged));
  // One pass lists its entries by path, compared byte by byte.
  std::sort(merged.begin(), merged.end(), [](const StatusEntry& a, const StatusEntry& b) { return a.path < b.path; });
  return merged;
}

}  // namespace

std::string status_list_text(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  const unsigned passes = std::min(max_passes, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<StatusEntry> entries;
  const auto names = passes > 1 ? top_level_names(repo.get()) : std::map<std::string, std::size_t>();
  if (names.size() < 2) {
    entries = status_pass(repo.get(), nullptr);
  } else {
    entries = parallel_passes(repo_path, repo.get(), balanced_sets(names, passes));
  }
  std::string text = "[";
  for (const auto& entry : entries) {
    if (text.size() > 1) text.push_back(',');
    text.push_back('{');
    append_json_string(text, entry.path);
    text.push_back(':');
    append_numbers(text, entry.flags);
    text.push_back('}');
  }
  text.push_back(']');
  return text;
}

}  // namespace kestrafin::vcs
