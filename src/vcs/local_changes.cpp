/*
 * Changes a local repository through libgit2: it creates and switches branches, stages and
 * discards edits, commits, and finishes or gives up a merge. Each public function opens the
 * repository anew from its path, so calls share nothing but what git keeps on disk. Failures with
 * a text of their own come back as failed replies, while other libgit2 errors leave through
 * git_check. The steps that move HEAD or clear the merge state come last, so an earlier failure
 * leaves them as they were.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "vcs/git_tools.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/local_steps.hpp"

namespace kestrafin::vcs {
namespace {

// libgit2's path list for one path (or none): the strings stay owned by the caller.
class PathSpec {
 public:
  // A null path leaves the list empty, which libgit2 reads as "every path". Otherwise array_
  // points at the member pointer_, so the object must stay where it was built: a copy would still
  // point into the first one.
  explicit PathSpec(const std::string* path) {
    if (path != nullptr) {
      pointer_ = const_cast<char*>(c_text(*path));
      array_ = {&pointer_, 1};
    }
  }
  // All pointers are collected before data() is taken, because a growing vector may move its
  // storage.
  explicit PathSpec(const std::vector<std::string>& paths) {
    for (const auto& path : paths) pointers_.push_back(const_cast<char*>(c_text(path)));
    array_ = {pointers_.data(), pointers_.size()};
  }
  const git_strarray* get() const { return &array_; }
  // Copies the struct but not the strings or the pointer list, so this object must outlive the
  // checkout that uses the value.
  git_strarray value() const { return array_; }

 private:
  char* pointer_ = nullptr;
  std::vector<char*> pointers_;
  git_strarray array_ = {nullptr, 0};
};

// Paths that the merge in progress changed in the index: staged merge results and
// conflicts. Edits outside these paths predate the merge and belong to the user.
std::vector<std::string> merge_touched_paths(git_repository* repo) {
  // A set, because a delta commonly gives the same path as old and new, and both deltas of an
  // entry can name it.
  std::set<std::string> paths;
  git_status_options options;
  git_check(git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION));
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // Zero replaces the defaults set by the init call, which would also list untracked and ignored
  // files.
  options.flags = 0;
  StatusList statuses;
  git_check(git_status_list_new(out(statuses), repo, &options));
  constexpr unsigned kMergeFlags = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                                   GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE | GIT_STATUS_CONFLICTED;
  for (std::size_t i = 0, n = git_status_list_entrycount(statuses.get()); i < n; ++i) {
    const git_status_entry* entry = git_status_byindex(statuses.get(), i);
    // An entry with GIT_STATUS_WT_MODIFIED alone gives 0 here and is skipped as the user's own
    // edit; GIT_STATUS_INDEX_MODIFIED, with or without it, is kept.
    if ((entry->status & kMergeFlags) == 0) continue;
    // Either delta may be null: a change that is only staged has no index_to_workdir.
    for (const git_diff_delta* delta : {entry->head_to_index, entry->index_to_workdir}) {
      if (delta == nullptr) continue;
      if (delta->old_file.path != nullptr) paths.insert(delta->old_file.path);
      if (delta->new_file.path != nullptr) paths.insert(delta->new_file.path);
    }
  }
  return {paths.begin(), paths.end()};
}

// Puts the merge's paths back to HEAD and the index to HEAD's tree, leaving other local
// edits and untracked files alone (what "git merge --abort" does).
void reset_merge(git_repository* repo, git_object* head) {
  // The paths must be read before the reset. Once the index equals HEAD's tree, the flags that
  // mark the merge's files are gone and the list would come out empty.
  std::vector<std::string> paths = merge_touched_paths(repo);
  git_check(git_reset(repo, head, GIT_RESET_MIXED, nullptr));
  // An empty list must not reach the checkout below, where it would mean the whole tree and
  // overwrite every local edit.
  if (paths.empty()) return;
  // After the index reset, files the merge added are untracked: remove exactly those.
  git_checkout_options options;
  git_check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
  // The paths are exact file names, so pattern matching is off: a file named "a[1].txt" must not
  // select "a1.txt". The removal of untracked files is bounded by the same list.
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  PathSpec spec(paths);
  options.paths = spec.value();
  git_check(git_checkout_tree(repo, head, &options));
}

}  // namespace

// The new branch starts at HEAD's commit and is not switched to. Without a first commit there is
// no HEAD to resolve and the call fails. The final 0 means no force, so an existing branch of that
// name is an error and is not moved.
GitCommandReply create_branch(const std::string& repo_path, const std::string& branch_name) {
  Repository repo = open_repo(repo_path);
  Reference head;
  git_check(git_repository_head(out(head), repo.get()));
  Commit commit = peel_to_commit(head.get());
  Reference created;
  git_check(git_branch_create(out(created), repo.get(), c_text(branch_name), commit.get(), 0));
  return GitCommandReply::ok("Branch created successfully");
}

// Switches branches without losing work: the branch is looked up before anything changes,
// and the checkout is a safe one, so local edits that the switch would overwrite refuse it
// (conflict) and untracked files stay.
GitCommandReply checkout_branch(const std::string& repo_path, const std::string& target_name,
                                const std::string& target_type) {
  Repository repo = open_repo(repo_path);
  // Any type other than "remote" is looked up as a local branch.
  const git_branch_t type = target_type == "remote" ? GIT_BRANCH_REMOTE : GIT_BRANCH_LOCAL;
  Reference branch;
  git_check(git_branch_lookup(out(branch), repo.get(), c_text(target_name), type));
  Object target;
  git_check(git_reference_peel(out(target), branch.get(), GIT_OBJECT_COMMIT));

  git_checkout_options options;
  git_check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
  options.checkout_strategy = GIT_CHECKOUT_SAFE;
  // Files first, HEAD second: if the checkout refuses, HEAD still names the old branch and matches
  // the files on disk.
  git_check(git_checkout_tree(repo.get(), target.get(), &options));
  // A local branch such as "main" leaves HEAD attached to refs/heads/main. A remote one such as
  // "origin/main" detaches HEAD at its commit, since libgit2 attaches HEAD only to local branches.
  git_check(git_repository_set_head(repo.get(), git_reference_name(branch.get())));
  return GitCommandReply::ok("Successfully Checked out");
}

// Stages, unstages or discards one path, or the whole working copy when the path is ".". Staging
// and unstaging meet at the index write at the end; discarding and an unknown action return before
// it.
GitCommandReply modify_file_status(const std::string& repo_path, const std::string& file_path,
                                   const std::string& action) {
  Repository repo = open_repo(repo_path);
  Index index;
  git_check(git_repository_index(out(index), repo.get()));
  const std::string path = with_forward_slashes(file_path);
  const bool whole_copy = path == ".";
  // Staging and unstaging match paths against a pattern, so the whole copy becomes "*"; discarding
  // passes no path at all for it.
  const std::string pattern = whole_copy ? std::string("*") : path;

  if (action == "stage") {
    PathSpec spec(&pattern);
    // This changes the index in memory; git_index_write below saves it.
    git_check(git_index_add_all(index.get(), spec.get(), GIT_INDEX_ADD_DEFAULT, nullptr, nullptr));
  } else if (action == "unstage") {
    Reference head;
    int code = git_repository_head(out(head), repo.get());
    // Stays null before the first commit. git_reset_default then drops the matching entries from
    // the index, which is what unstaging means when there is no HEAD to copy them from.
    Commit target;
    if (code == 0) {
      Object peeled;
      if (git_reference_peel(out(peeled), head.get(), GIT_OBJECT_COMMIT) < 0) {
        git_error_clear();
        return GitCommandReply::failed("Unable to resolve HEAD");
      }
      // Ownership moves from the Object to the Commit, so the handle is freed once. The cast holds
      // because the peel asked for a commit.
      target.reset(reinterpret_cast<git_commit*>(peeled.release()));
    } else if (code != GIT_EUNBORNBRANCH) {
      git_error_clear();
      return GitCommandReply::failed("Unable to resolve HEAD");
    }
    // An unborn branch is accepted here, so its recorded error must not linger and be taken for a
    // later one.
    git_error_clear();
    PathSpec spec(&pattern);
    git_check(git_reset_default(repo.get(), reinterpret_cast<git_object*>(target.get()), spec.get()));
  } else if (action == "discard") {
    git_checkout_options options;
    git_check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
    // Force overwrites both the working file and its index entry with HEAD's version, so staged
    // edits are lost too. Untracked files stay, as their removal is not requested.
    options.checkout_strategy = GIT_CHECKOUT_FORCE;
    PathSpec spec(whole_copy ? nullptr : &path);
    options.paths = spec.value();
    git_check(git_checkout_head(repo.get(), &options));
    return GitCommandReply::ok("success");
  } else {
    return GitCommandReply::failed("unknown action");
  }
  git_check(git_index_write(index.get()));
  return GitCommandReply::ok("success");
}

GitCommandReply create_commit(const std::string& repo_path, const std::string& message) {
  Repository repo = open_repo(repo_path);
  Identity identity = configured_identity(repo.get());
  Index index;
  git_check(git_repository_index(out(index), repo.get()));
  // Stays empty when read_head finds no commit, and the new commit then becomes a root without
  // parents.
  std::optional<Commit> parent;
  if (auto head = read_head(repo.get())) parent = peel_to_commit(head->get());
  // These pointers borrow from the parent commit above, which must live until commit_index
  // returns.
  std::vector<const git_commit*> parents;
  if (parent) parents.push_back(parent->get());
  commit_index(repo.get(), index.get(), identity, message, parents);
  return GitCommandReply::ok("Success");
}

GitCommandReply continue_merge(const std::string& repo_path, const std::string& message) {
  Repository repo = open_repo(repo_path);
  git_oid merge_head_id;
  Commit merge_head;
  // MERGE_HEAD exists only while a merge is unfinished, so this also rejects a call made outside
  // one.
  if (git_reference_name_to_id(&merge_head_id, repo.get(), "MERGE_HEAD") < 0 ||
      git_commit_lookup(out(merge_head), repo.get(), &merge_head_id) < 0) {
    git_error_clear();
    return GitCommandReply::failed("Unable to resolve MERGE_HEAD");
  }
  Identity identity = configured_identity(repo.get());
  Index index;
  git_check(git_repository_index(out(index), repo.get()));
  std::optional<Commit> head_commit;
  if (auto head = read_head(repo.get())) head_commit = peel_to_commit(head->get());
  // Order matters: the first parent is the branch merged into, the second the commit merged in.
  // History views that follow first parents rely on it.
  std::vector<const git_commit*> parents;
  if (head_commit) parents.push_back(head_commit->get());
  parents.push_back(merge_head.get());
  commit_index(repo.get(), index.get(), identity, message, parents);
  // Removes MERGE_HEAD and the other merge files, and only after the commit exists: if
  // commit_index throws, the merge is still open and can be continued again.
  git_check(git_repository_state_cleanup(repo.get()));
  return GitCommandReply::ok("All Conflicts are resolved in the file");
}

GitCommandReply abort_merge(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  git_oid head_id;
  Object head;
  // HEAD is resolved before anything changes, as the reset needs it as its target.
  if (git_reference_name_to_id(&head_id, repo.get(), "HEAD") < 0 ||
      git_object_lookup(out(head), repo.get(), &head_id, GIT_OBJECT_ANY) < 0) {
    git_error_clear();
    return GitCommandReply::failed("Unable to resolve HEAD");
  }
  // Outside a merge there is nothing to give up; a reset would only throw away edits.
  if (git_repository_state(repo.get()) == GIT_REPOSITORY_STATE_MERGE) {
    try {
      reset_merge(repo.get(), head.get());
    } catch (const GitError&) {
      // Returning here skips the cleanup, so the repository still counts as merging and the abort
      // can be repeated.
      return GitCommandReply::failed("Unable to perform reset");
    }
  }
  // Also runs when no merge is open; the files are then left alone and just git's state files are
  // cleared.
  git_check(git_repository_state_cleanup(repo.get()));
  return GitCommandReply::ok("Abort Success");
}

}  // namespace kestrafin::vcs
