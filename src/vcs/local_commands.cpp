#include "vcs/local_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "core/text.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/status_list.hpp"

namespace kestrafin::vcs {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Shared pieces

// libgit2's path list for one path (or none): the strings stay owned by the caller.
class PathSpec {
 public:
  explicit PathSpec(const std::string* path) {
    if (path != nullptr) {
      pointer_ = const_cast<char*>(c_text(*path));
      array_ = {&pointer_, 1};
    }
  }
  explicit PathSpec(const std::vector<std::string>& paths) {
    for (const auto& path : paths) pointers_.push_back(const_cast<char*>(c_text(path)));
    array_ = {pointers_.data(), pointers_.size()};
  }
  const git_strarray* get() const { return &array_; }
  git_strarray value() const { return array_; }

 private:
  char* pointer_ = nullptr;
  std::vector<char*> pointers_;
  git_strarray array_ = {nullptr, 0};
};

// Reads HEAD; nullopt when HEAD is an unborn branch (a repository without commits).
std::optional<Reference> read_head(git_repository* repo) {
  Reference head;
  int code = git_repository_head(out(head), repo);
  if (code == GIT_EUNBORNBRANCH) {
    git_error_clear();
    return std::nullopt;
  }
  git_check(code);
  return head;
}

Commit peel_to_commit(git_reference* reference) {
  Object object;
  git_check(git_reference_peel(out(object), reference, GIT_OBJECT_COMMIT));
  return Commit(reinterpret_cast<git_commit*>(object.release()));
}

std::string config_text(git_config* config, const char* key) {
  GitBuf value;
  git_check(git_config_get_string_buf(value.get(), config, key));
  return std::string(value.view());
}

// The author and committer of commits made here: user.name and user.email as libgit2
// reads them from every configuration level.
struct Identity {
  std::string name;
  std::string email;
};

Identity configured_identity(git_repository* repo) {
  Config config;
  git_check(git_repository_config(out(config), repo));
  Identity identity;
  identity.name = config_text(config.get(), "user.name");
  identity.email = config_text(config.get(), "user.email");
  return identity;
}

Signature make_signature(const Identity& identity) {
  Signature signature;
  git_check(git_signature_now(out(signature), c_text(identity.name), c_text(identity.email)));
  return signature;
}

Tree write_index_tree(git_repository* repo, git_index* index) {
  git_oid tree_id;
  git_check(git_index_write_tree(&tree_id, index));
  Tree tree;
  git_check(git_tree_lookup(out(tree), repo, &tree_id));
  return tree;
}

// Records the index as a commit on HEAD with `parents` and the configured identity.
void commit_index(git_repository* repo, git_index* index, const Identity& identity, const std::string& message,
                  const std::vector<const git_commit*>& parents) {
  Tree tree = write_index_tree(repo, index);
  Signature signature = make_signature(identity);
  const char* message_text = c_text(message);
  git_oid commit_id;
  git_check(git_commit_create(&commit_id, repo, "HEAD", signature.get(), signature.get(), nullptr, message_text,
                              tree.get(), parents.size(), const_cast<const git_commit**>(parents.data())));
}

// One commit as the compact JSON text of its record.
std::string commit_record_text(git_repository* repo, const git_oid& id) {
  Commit commit;
  git_check(git_commit_lookup(out(commit), repo, &id));
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, &id);
  std::string message = utf8_from_git(git_commit_message(commit.get()), "commit message");
  const git_signature* author = git_commit_author(commit.get());
  std::string author_name = utf8_from_git(author == nullptr ? nullptr : author->name, "commit author");
  auto time = utc_time_text(git_commit_time(commit.get()));
  if (!time)
    throw GitError(generic_failure("commit " + std::string(hex) + " has a time outside the years 0000 to 9999"));

  Json record = Json::object();
  record["commit_id"] = hex;
  record["commit_message"] = std::string(trim_unicode(message));
  record["commit_author"] = author_name;
  record["commit_time"] = *time;
  return to_json_text(record);
}

Json walk_commit_texts(git_repository* repo, git_revwalk* walk) {
  Json texts = Json::array();
  git_oid id;
  for (;;) {
    int code = git_revwalk_next(&id, walk);
    if (code == GIT_ITEROVER) break;
    git_check(code);
    texts.push_back(commit_record_text(repo, id));
  }
  git_error_clear();
  return texts;
}

// ---------------------------------------------------------------------------------------
// Repository inspection

std::string find_git_repo(const std::string& project_path) {
  ensure_libgit2();
  if (project_path.find('\0') != std::string::npos) return {};
  GitBuf found;
  if (git_repository_discover(found.get(), project_path.c_str(), 1, nullptr) < 0) {
    git_error_clear();
    return {};
  }
  // A path that cannot travel as JSON text is as good as none to the interface.
  return is_valid_utf8(found.view()) ? std::string(found.view()) : std::string();
}

GitCommandReply find_current_branch(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  const auto branch_not_found = [] {
    git_error_clear();
    return GitCommandReply::failed("Unable to retrieve branch");
  };
  Reference head;
  int code = git_repository_head(out(head), repo.get());
  if (code == GIT_EUNBORNBRANCH) {
    git_error_clear();
    return GitCommandReply::ok("Current Branch Found", Json{{"branch", "master"}, {"hasUpstream", false}});
  }
  if (code < 0) return branch_not_found();

  const char* short_name = git_reference_shorthand(head.get());
  if (short_name == nullptr || !is_valid_utf8(short_name)) return branch_not_found();
  Reference branch;
  if (git_branch_lookup(out(branch), repo.get(), short_name, GIT_BRANCH_LOCAL) < 0) return branch_not_found();
  Reference upstream;
  bool has_upstream = git_branch_upstream(out(upstream), branch.get()) == 0;
  git_error_clear();
  return GitCommandReply::ok("Current Branch FOund", Json{{"branch", short_name}, {"hasUpstream", has_upstream}});
}

std::string repo_branches_text(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  BranchIterator branches;
  git_check(git_branch_iterator_new(out(branches), repo.get(), GIT_BRANCH_ALL));
  Json local = Json::array();
  Json remote = Json::array();
  for (;;) {
    Reference branch;
    git_branch_t type = GIT_BRANCH_LOCAL;
    int code = git_branch_next(out(branch), &type, branches.get());
    if (code == GIT_ITEROVER) break;
    git_check(code);
    const char* name = nullptr;
    git_check(git_branch_name(&name, branch.get()));
    (type == GIT_BRANCH_LOCAL ? local : remote).push_back(utf8_from_git(name, "a branch name"));
  }
  git_error_clear();
  Json lists = Json::object();
  lists["local_branches"] = std::move(local);
  lists["remote_branches"] = std::move(remote);
  return to_json_text(lists);
}

// ---------------------------------------------------------------------------------------
// History

std::string commit_history_text(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  Revwalk walk;
  git_check(git_revwalk_new(out(walk), repo.get()));
  git_check(git_revwalk_push_head(walk.get()));
  git_check(git_revwalk_sorting(walk.get(), GIT_SORT_TIME));
  Json history = Json::object();
  history["commit_logs"] = walk_commit_texts(repo.get(), walk.get());
  return to_json_text(history);
}

GitCommandReply outgoing_commits(const std::string& repo_path, const std::string& branch_name) {
  Repository repo = open_repo(repo_path);
  Reference branch;
  git_check(git_branch_lookup(out(branch), repo.get(), c_text(branch_name), GIT_BRANCH_LOCAL));
  Reference upstream;
  if (int code = git_branch_upstream(out(upstream), branch.get()); code < 0) {
    auto failure = capture_git_failure(code);
    return {git_error_number(failure.code), "Remote upstream branch not found", std::nullopt};
  }
  Revwalk walk;
  git_check(git_revwalk_new(out(walk), repo.get()));
  const char* name = nullptr;
  git_check(git_branch_name(&name, branch.get()));
  utf8_from_git(name, "the branch name");
  git_check(git_branch_name(&name, upstream.get()));
  utf8_from_git(name, "the upstream branch name");
  // Full reference names: a tag or a local branch that shares the short name of a branch
  // must not change what the range means.
  std::string range = std::string(git_reference_name(upstream.get())) + ".." + git_reference_name(branch.get());
  git_check(git_revwalk_push_range(walk.get(), range.c_str()));
  return GitCommandReply::ok("success", walk_commit_texts(repo.get(), walk.get()));
}

// ---------------------------------------------------------------------------------------
// Branches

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
  const git_branch_t type = target_type == "remote" ? GIT_BRANCH_REMOTE : GIT_BRANCH_LOCAL;
  Reference branch;
  git_check(git_branch_lookup(out(branch), repo.get(), c_text(target_name), type));
  Object target;
  git_check(git_reference_peel(out(target), branch.get(), GIT_OBJECT_COMMIT));

  git_checkout_options options;
  git_check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
  options.checkout_strategy = GIT_CHECKOUT_SAFE;
  git_check(git_checkout_tree(repo.get(), target.get(), &options));
  git_check(git_repository_set_head(repo.get(), git_reference_name(branch.get())));
  return GitCommandReply::ok("Successfully Checked out");
}

// ---------------------------------------------------------------------------------------
// Staging and committing

GitCommandReply modify_file_status(const std::string& repo_path, const std::string& file_path,
                                   const std::string& action) {
  Repository repo = open_repo(repo_path);
  Index index;
  git_check(git_repository_index(out(index), repo.get()));
  const std::string path = with_forward_slashes(file_path);
  const bool whole_copy = path == ".";
  const std::string pattern = whole_copy ? std::string("*") : path;

  if (action == "stage") {
    PathSpec spec(&pattern);
    git_check(git_index_add_all(index.get(), spec.get(), GIT_INDEX_ADD_DEFAULT, nullptr, nullptr));
  } else if (action == "unstage") {
    Reference head;
    int code = git_repository_head(out(head), repo.get());
    Commit target;
    if (code == 0) {
      Object peeled;
      if (git_reference_peel(out(peeled), head.get(), GIT_OBJECT_COMMIT) < 0) {
        git_error_clear();
        return GitCommandReply::failed("Unable to resolve HEAD");
      }
      target.reset(reinterpret_cast<git_commit*>(peeled.release()));
    } else if (code != GIT_EUNBORNBRANCH) {
      git_error_clear();
      return GitCommandReply::failed("Unable to resolve HEAD");
    }
    git_error_clear();
    PathSpec spec(&pattern);
    git_check(git_reset_default(repo.get(), reinterpret_cast<git_object*>(target.get()), spec.get()));
  } else if (action == "discard") {
    git_checkout_options options;
    git_check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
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
  std::optional<Commit> parent;
  if (auto head = read_head(repo.get())) parent = peel_to_commit(head->get());
  std::vector<const git_commit*> parents;
  if (parent) parents.push_back(parent->get());
  commit_index(repo.get(), index.get(), identity, message, parents);
  return GitCommandReply::ok("Success");
}

// ---------------------------------------------------------------------------------------
// Merge completion and abort

GitCommandReply continue_merge(const std::string& repo_path, const std::string& message) {
  Repository repo = open_repo(repo_path);
  git_oid merge_head_id;
  Commit merge_head;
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
  std::vector<const git_commit*> parents;
  if (head_commit) parents.push_back(head_commit->get());
  parents.push_back(merge_head.get());
  commit_index(repo.get(), index.get(), identity, message, parents);
  git_check(git_repository_state_cleanup(repo.get()));
  return GitCommandReply::ok("All Conflicts are resolved in the file");
}

// Paths that the merge in progress changed in the index: staged merge results and
// conflicts. Edits outside these paths predate the merge and belong to the user.
std::vector<std::string> merge_touched_paths(git_repository* repo) {
  std::set<std::string> paths;
  git_status_options options;
  git_check(git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION));
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  options.flags = 0;
  StatusList statuses;
  git_check(git_status_list_new(out(statuses), repo, &options));
  constexpr unsigned kMergeFlags = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                                   GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE | GIT_STATUS_CONFLICTED;
  for (std::size_t i = 0, n = git_status_list_entrycount(statuses.get()); i < n; ++i) {
    const git_status_entry* entry = git_status_byindex(statuses.get(), i);
    if ((entry->status & kMergeFlags) == 0) continue;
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
  std::vector<std::string> paths = merge_touched_paths(repo);
  git_check(git_reset(repo, head, GIT_RESET_MIXED, nullptr));
  if (paths.empty()) return;
  // After the index reset, files the merge added are untracked: remove exactly those.
  git_checkout_options options;
  git_check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  PathSpec spec(paths);
  options.paths = spec.value();
  git_check(git_checkout_tree(repo, head, &options));
}

GitCommandReply abort_merge(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  git_oid head_id;
  Object head;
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
      return GitCommandReply::failed("Unable to perform reset");
    }
  }
  git_check(git_repository_state_cleanup(repo.get()));
  return GitCommandReply::ok("Abort Success");
}

// ---------------------------------------------------------------------------------------
// File versions

// Whether a repository-relative path can name an entry at all: not empty, not absolute,
// not starting with "." or "..".
bool names_repository_entry(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  const std::string first = path.substr(0, path.find('/'));
  return first != "." && first != "..";
}

std::string blob_text(git_repository* repo, const git_oid& id) {
  Blob blob;
  git_check(git_blob_lookup(out(blob), repo, &id));
  const auto* bytes = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  return std::string(bytes, static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

std::string committed_version(git_repository* repo, const std::string& path) {
  Reference head;
  if (git_repository_head(out(head), repo) < 0) {
    git_error_clear();
    return {};
  }
  Commit commit = peel_to_commit(head.get());
  Tree tree;
  git_check(git_commit_tree(out(tree), commit.get()));
  if (!names_repository_entry(path)) return {};
  TreeEntry entry;
  int code = git_tree_entry_bypath(out(entry), tree.get(), c_text(path));
  if (code == GIT_ENOTFOUND) {
    git_error_clear();
    return {};
  }
  git_check(code);
  return blob_text(repo, *git_tree_entry_id(entry.get()));
}

std::string staged_version(git_repository* repo, const std::string& path) {
  Index index;
  git_check(git_repository_index(out(index), repo));
  if (!names_repository_entry(path)) return {};
  const git_index_entry* entry = git_index_get_bypath(index.get(), c_text(path), 0);
  if (entry == nullptr) return {};
  return blob_text(repo, entry->id);
}

// Thrown for a working-tree read that fails for a reason other than a missing file.
struct FileReadError {
  std::string description;
};

// The working-tree file, read only when it lies inside the working copy once links are
// resolved; the interface hands over full paths, which must not reach outside the project.
std::string working_version(git_repository* repo, const std::string& file_path) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) throw FileReadError{"the repository has no working copy"};
  if (file_path.find('\0') != std::string::npos) throw FileReadError{"the path contains a NUL byte"};
  std::error_code error;
  const fs::path root = fs::canonical(workdir, error);
  if (error) throw FileReadError{error.message()};
  const fs::path resolved = fs::weakly_canonical(fs::absolute(file_path, error), error);
  if (error) throw FileReadError{error.message()};
  auto [root_end, _] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  if (root_end != root.end()) throw FileReadError{"the path is outside the working copy"};

  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw FileReadError{std::strerror(errno)};
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int read_errno = errno;
      ::close(fd);
      throw FileReadError{std::strerror(read_errno)};
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

GitCommandReply show_file_version(const std::string& repo_path, const std::string& file_path,
                                  const std::string& option) {
  Repository repo = open_repo(repo_path);
  if (option != "H" && option != "I" && option != "W") return GitCommandReply::failed("unknown error");
  std::string content;
  if (option == "W") {
    try {
      content = working_version(repo.get(), file_path);
    } catch (const FileReadError& error) {
      return GitCommandReply::failed(error.description);
    }
  } else {
    const std::string path = with_forward_slashes(file_path);
    content = option == "H" ? committed_version(repo.get(), path) : staged_version(repo.get(), path);
  }
  if (!is_valid_utf8(content)) return GitCommandReply::failed("File content is not valid UTF-8");
  return GitCommandReply::ok("success", Json{{"fileContent", std::move(content)}});
}

Outcome reply(FailureForm form, const std::function<GitCommandReply()>& body) {
  return Outcome::success(Json(answer_reply(form, body)));
}

Outcome text_value(const std::function<std::string()>& body) {
  return answer_value([&] { return Json(body()); });
}

}  // namespace

void register_local_git_commands(CommandRegistry& registry) {
  registry.bind<cmd::FindGitRepo>(
      [](CommandContext&, const cmd::FindGitRepo::Args& args) { return Outcome(Json(find_git_repo(args.projPath))); });
  registry.bind<cmd::FindCurrentBranch>([](CommandContext&, const cmd::FindCurrentBranch::Args& args) {
    return reply(FailureForm::numbered, [&] { return find_current_branch(args.repoPath); });
  });
  registry.bind<cmd::GetRepoStatus>([](CommandContext&, const cmd::GetRepoStatus::Args& args) {
    return text_value([&] { return status_list_text(args.repoPath); });
  });
  registry.bind<cmd::GetRepoBranches>([](CommandContext&, const cmd::GetRepoBranches::Args& args) {
    return text_value([&] { return repo_branches_text(args.repoPath); });
  });
  registry.bind<cmd::GetCommitHistory>([](CommandContext&, const cmd::GetCommitHistory::Args& args) {
    return text_value([&] { return commit_history_text(args.repoPath); });
  });
  registry.bind<cmd::GetOutgoingCommits>([](CommandContext&, const cmd::GetOutgoingCommits::Args& args) {
    return reply(FailureForm::numbered, [&] { return outgoing_commits(args.repoPath, args.branchName); });
  });
  registry.bind<cmd::CreateBranch>([](CommandContext&, const cmd::CreateBranch::Args& args) {
    return reply(FailureForm::raw, [&] { return create_branch(args.repoPath, args.branchName); });
  });
  registry.bind<cmd::CheckoutBranch>([](CommandContext&, const cmd::CheckoutBranch::Args& args) {
    return reply(FailureForm::raw,
                 [&] { return checkout_branch(args.repoPath, args.targetBranchName, args.targetBranchType); });
  });
  registry.bind<cmd::ModifyFileStatus>([](CommandContext&, const cmd::ModifyFileStatus::Args& args) {
    return reply(FailureForm::numbered, [&] { return modify_file_status(args.repoPath, args.filePath, args.action); });
  });
  registry.bind<cmd::CreateCommit>([](CommandContext&, const cmd::CreateCommit::Args& args) {
    return reply(FailureForm::numbered, [&] { return create_commit(args.repoPath, args.commitMessage); });
  });
  registry.bind<cmd::ContinueMerge>([](CommandContext&, const cmd::ContinueMerge::Args& args) {
    return reply(FailureForm::numbered, [&] { return continue_merge(args.repoPath, args.commitMessage); });
  });
  registry.bind<cmd::AbortMerge>([](CommandContext&, const cmd::AbortMerge::Args& args) {
    return reply(FailureForm::numbered, [&] { return abort_merge(args.repoPath); });
  });
  registry.bind<cmd::GitShow>([](CommandContext&, const cmd::GitShow::Args& args) {
    return reply(FailureForm::numbered, [&] { return show_file_version(args.repoPath, args.filePath, args.option); });
  });
}

}  // namespace kestrafin::vcs
