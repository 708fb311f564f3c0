/*
 * Carries out the Git commands that need the origin remote: testing the login, pulling, pushing,
 * and reading a file as it stands on one of origin's branches. The registration function at the
 * end binds each command to its handler. Check, pull and push run inside answer_reply and give a
 * numbered GitCommandReply, while file reads run as a blocking job and give an Outcome. Pull
 * fetches, asks libgit2 how the two histories relate, then hands over to a fast-forward or a
 * merge. libgit2 keeps only its last error, so a failure is captured or cleared before further
 * calls can replace it.
 */
#include "vcs/remote_commands.hpp"

#include <cstdio>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/text.hpp"
#include "protocol/commands.gen.hpp"
#include "vcs/git_tools.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/remote_auth.hpp"

namespace kestrafin::vcs {
namespace {

const GitCommandReply no_origin_reply = GitCommandReply::failed("Default Remote origin not found");

// Goes through the names of the configured remotes, so a repository without origin gives false
// instead of a lookup error. Pull and push call it first, because origin_url treats a missing
// remote as a failure.
bool has_origin(git_repository* repo) {
  GitStrArray remotes;
  git_check(git_remote_list(remotes.get(), repo));
  for (size_t i = 0; i < (*remotes).count; ++i)
    if (std::string((*remotes).strings[i]) == "origin") return true;
  return false;
}

std::string origin_url(git_repository* repo) {
  Remote remote;
  git_check(git_remote_lookup(out(remote), repo, "origin"));
  const char* url = git_remote_url(remote.get());
  // Building a string from a null pointer is undefined, so a remote without a URL gives an empty
  // string.
  return url == nullptr ? std::string() : std::string(url);
}

Reference local_branch(git_repository* repo, const std::string& name) {
  Reference branch;
  git_check(git_branch_lookup(out(branch), repo, c_text(name), GIT_BRANCH_LOCAL));
  return branch;
}

// Drops the namespace: refs/heads/main gives "main", and the upstream refs/remotes/origin/main
// gives "origin/main". The pointer libgit2 returns belongs to the reference, so the name is handed
// out as a string of its own.
std::string short_branch_name(git_reference* branch) {
  const char* name = nullptr;
  git_check(git_branch_name(&name, branch));
  return utf8_from_git(name, "branch name");
}

// ---------------------------------------------------------------------------------------
// Connection test

GitCommandReply check_auth(const AppHandle& app, const std::string& repo_path, const std::string& project_id) {
  Repository repo = open_repo(repo_path);
  Remote remote;
  // Any lookup failure, not just a missing remote, ends in the no-origin reply.
  if (int code = git_remote_lookup(out(remote), repo.get(), "origin"); code < 0) {
    git_error_clear();
    return no_origin_reply;
  }
  const char* raw_url = git_remote_url(remote.get());
  const std::string url = raw_url == nullptr ? std::string() : std::string(raw_url);
  if (raw_url == nullptr || !is_valid_utf8(url)) return no_origin_reply;
  std::string provider;
  if (url.find("github") != std::string::npos)
    provider = "github";
  else if (url.find("gitlab") != std::string::npos)
    provider = "gitlab";
  else
    return GitCommandReply::failed("Unsupported version control provider");
  const Json data = {{"versionControlProvider", provider},
                     {"type", url.find("https") != std::string::npos ? "https" : "ssh"}};

  RemoteCallbacks callbacks = remote_callbacks_from_creds(app, project_id, repo.get(), url);
  // Connecting exercises the credentials without transferring any objects. A failed login still
  // returns the provider and type, so the caller knows which kind of remote was tried.
  if (int code = git_remote_connect(remote.get(), GIT_DIRECTION_FETCH, &callbacks.get(), nullptr, nullptr); code < 0)
    return {-1, git_error_text(capture_git_failure(code)), data};
  git_remote_disconnect(remote.get());
  return GitCommandReply::ok("Git Authentication Success", data);
}

// ---------------------------------------------------------------------------------------
// Pull

struct PullTarget {
  // fast_forward moves this reference, so it must be the checked-out branch; pull_changes checks
  // that before fetching.
  Reference branch;
  std::string branch_name;
  std::string upstream_name;
};

Json conflict_list(git_index* index) {
  Json list = Json::array();
  IndexConflictIterator conflicts;
  git_check(git_index_conflict_iterator_new(out(conflicts), index));
  const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
  int code = 0;
  while ((code = git_index_conflict_next(&ancestor, &ours, &theirs, conflicts.get())) == 0) {
    // A side that lacks the file is null. If the file was deleted here but changed on origin,
    // `ours` is null and the path comes from `theirs`.
    const git_index_entry* entry = ours != nullptr ? ours : theirs != nullptr ? theirs : ancestor;
    list.push_back(Json{{"path", utf8_from_git(entry->path, "path")}});
  }
  // GIT_ITEROVER is the normal end of the iteration; another code that stopped the loop is a real
  // error.
  if (code != GIT_ITEROVER) git_check(code);
  return list;
}

// The fetched commit moves the checked-out branch; the checkout refuses to overwrite local
// edits of files the update touches, and keeps every other local edit.
GitCommandReply fast_forward(git_repository* repo, PullTarget& target, git_annotated_commit* fetched) {
  Commit commit;
  git_check(git_commit_lookup(out(commit), repo, git_annotated_commit_id(fetched)));
  git_checkout_options checkout;
  git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
  // The working files go first, while HEAD still names the old commit, because a safe checkout
  // compares against HEAD to spot local edits. Were the branch moved first, files not yet updated
  // would look like edits against the new commit, and a refused checkout would leave the branch
  // ahead of them.
  git_check(git_checkout_tree(repo, reinterpret_cast<git_object*>(commit.get()), &checkout));
  Reference moved;
  const std::string reflog = "Fast-forwarded " + target.branch_name;
  git_check(git_reference_set_target(out(moved), target.branch.get(), git_commit_id(commit.get()), reflog.c_str()));
  git_check(git_repository_state_cleanup(repo));
  GitCommandReply reply = GitCommandReply::ok("Updated branch by Fast-forward");
  std::fprintf(stderr, "pull: %s\n", reply.text().c_str());
  return reply;
}

// git_merge changes only the index, the working files and the merge state, so the commit has to be
// made here afterwards, unless conflicts stop it.
GitCommandReply merge(git_repository* repo, PullTarget& target, git_annotated_commit* fetched) {
  git_merge_options merge_options;
  git_merge_options_init(&merge_options, GIT_MERGE_OPTIONS_VERSION);
  git_checkout_options checkout;
  git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS;
  const git_annotated_commit* heads[] = {fetched};
  if (git_merge(repo, heads, 1, &merge_options, &checkout) < 0) {
    git_error_clear();
    return GitCommandReply::failed("Unknown Merge Error");
  }
  const Identity identity = configured_identity(repo);
  const std::string message = "Merge remote-tracking branch '" + target.upstream_name + "' into " + target.branch_name;

  Index index;
  git_check(git_repository_index(out(index), repo));
  // Returning before the cleanup leaves the repository in its merging state, with the conflict
  // entries in the index, so the merge can still be finished. The prepared message goes along for
  // that commit.
  if (git_index_has_conflicts(index.get()))
    return GitCommandReply{-2, "Conflicts found",
                           Json{{"conflict", conflict_list(index.get())}, {"commitMessage", message}}};

  Commit head_commit;
  if (auto head = read_head(repo)) head_commit = peel_to_commit(head->get());
  Commit fetched_commit;
  git_check(git_commit_lookup(out(fetched_commit), repo, git_annotated_commit_id(fetched)));
  std::vector<const git_commit*> parents;
  // The branch's own commit comes first, so first-parent history keeps following the local branch.
  // Without a HEAD commit, the fetched one is the only parent.
  if (head_commit) parents.push_back(head_commit.get());
  parents.push_back(fetched_commit.get());
  commit_index(repo, index.get(), identity, message, parents);
  // This removes MERGE_HEAD and the merge message; without it the repository would still count as
  // being in the middle of a merge.
  git_check(git_repository_state_cleanup(repo));
  return GitCommandReply::ok("Updated by 3-way merge");
}

GitCommandReply pull_changes(const AppHandle& app, const std::string& repo_path, const std::string& project_id,
                             const std::string& branch_name) {
  Repository repo = open_repo(repo_path);
  if (!has_origin(repo.get())) return no_origin_reply;
  const std::string url = origin_url(repo.get());

  PullTarget target;
  target.branch = local_branch(repo.get(), branch_name);
  target.branch_name = short_branch_name(target.branch.get());
  Reference upstream;
  // A branch without an upstream is answered before any network work starts.
  if (int code = git_branch_upstream(out(upstream), target.branch.get()); code < 0) {
    GitFailure failure = capture_git_failure(code);
    return {git_error_number(failure.code), "Remote upstream branch not found", std::nullopt};
  }
  target.upstream_name = short_branch_name(upstream.get());
  // Only the checked-out branch can take the fetched commits without losing work: moving
  // another branch would have to rewrite the working files of the checked-out one.
  if (git_check(git_branch_is_head(target.branch.get())) != 1)
    return GitCommandReply::failed("Pull refused: '" + target.branch_name +
                                   "' is not the checked-out branch; check it out first");

  RemoteCallbacks callbacks = remote_callbacks_from_creds(app, project_id, repo.get(), url);
  Remote remote;
  git_check(git_remote_lookup(out(remote), repo.get(), "origin"));
  git_fetch_options options;
  git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
  options.callbacks = callbacks.get();
  // The refspec names a source but no destination, so the new tip is picked up from FETCH_HEAD
  // below, which has to be read after this fetch and before another one.
  char* refspec = const_cast<char*>(c_text(branch_name));
  git_strarray refspecs = {&refspec, 1};
  git_check(git_remote_fetch(remote.get(), &refspecs, &options, nullptr));

  git_oid fetched_id;
  git_check(git_reference_name_to_id(&fetched_id, repo.get(), "FETCH_HEAD"));
  AnnotatedCommit fetched;
  git_check(git_annotated_commit_lookup(out(fetched), repo.get(), &fetched_id));
  git_merge_analysis_t analysis;
  git_merge_preference_t preference;
  const git_annotated_commit* heads[] = {fetched.get()};
  git_check(git_merge_analysis(&analysis, &preference, repo.get(), heads, 1));

  if ((analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) != 0) return GitCommandReply::ok("All branches are upto date");
  // The analysis is a set of bits, and libgit2 sets NORMAL together with FASTFORWARD, so the order
  // of these tests matters. With the local branch at A and origin at A-B both bits are set, and
  // testing NORMAL first would create a needless merge commit.
  if ((analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) != 0) return fast_forward(repo.get(), target, fetched.get());
  if ((analysis & GIT_MERGE_ANALYSIS_NORMAL) != 0) return merge(repo.get(), target, fetched.get());
  return GitCommandReply::failed("Invalid Merge analyis result");
}

// ---------------------------------------------------------------------------------------
// Push

// Points the branch at origin's branch of the same name, as `git push -u` does.
void track_origin_branch(git_repository* repo, const std::string& branch_name) {
  Config config;
  git_check(git_repository_config(out(config), repo));
  // An upstream needs both keys. For "main" they are branch.main.remote = origin and
  // branch.main.merge = refs/heads/main, the latter being the name on the remote's side, not
  // refs/remotes/origin/main.
  git_check(git_config_set_string(config.get(), ("branch." + branch_name + ".remote").c_str(), "origin"));
  git_check(git_config_set_string(config.get(), ("branch." + branch_name + ".merge").c_str(),
                                  ("refs/heads/" + branch_name).c_str()));
}

GitCommandReply push_changes(const AppHandle& app, const std::string& repo_path, const std::string& project_id,
                             const std::string& branch_name) {
  Repository repo = open_repo(repo_path);
  if (!has_origin(repo.get())) return no_origin_reply;
  const std::string url = origin_url(repo.get());
  Reference branch = local_branch(repo.get(), branch_name);
  const std::string name = short_branch_name(branch.get());
  // For "main" this is refs/heads/main:refs/heads/main. Without a leading plus the push is not
  // forced, so it does not overwrite commits on origin that the local branch lacks.
  const std::string refspec_text = "refs/heads/" + name + ":refs/heads/" + name;

  Reference upstream;
  bool needs_upstream = false;
  // A branch that was never pushed normally has no upstream, so that case is only noted for later;
  // other errors end the push here.
  if (int code = git_branch_upstream(out(upstream), branch.get()); code == GIT_ENOTFOUND) {
    git_error_clear();
    needs_upstream = true;
  } else if (code < 0) {
    GitFailure failure = capture_git_failure(code);
    return {git_error_number(failure.code), "Remote upstream branch not found", std::nullopt};
  }

  // This object has to outlive the push: a refusal is recorded in its state, which is read after
  // the push returns.
  RemoteCallbacks callbacks = remote_callbacks_from_creds(app, project_id, repo.get(), url);
  Remote remote;
  git_check(git_remote_lookup(out(remote), repo.get(), "origin"));
  git_push_options options;
  git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
  options.callbacks = callbacks.get();
  // The remote may refuse the reference itself (a hook, a protected branch) after the
  // transfer worked; that is a failed push, not a complete one.
  options.callbacks.push_update_reference = record_refused_reference;
  char* refspec = const_cast<char*>(refspec_text.c_str());
  git_strarray refspecs = {&refspec, 1};
  git_check(git_remote_push(remote.get(), &refspecs, &options));
  if (const auto& refused = callbacks.state().refused_reference)
    return GitCommandReply::failed("Push refused by the remote for " + refused->first + ": " + refused->second);
  // Only after the branch exists on origin may it track it.
  if (needs_upstream) track_origin_branch(repo.get(), name);
  return GitCommandReply::ok("Push Complete");
}

// ---------------------------------------------------------------------------------------
// File versions on origin's branches

std::string qualified_branch_name(const std::string& branch) {
  // "main" becomes "origin/main", while "origin/main" passes unchanged.
  return branch.rfind("origin", 0) == 0 ? branch : "origin/" + branch;
}

// The refspec that refreshes origin's branch behind a qualified name, or nullopt when the
// name cannot safely be put into one (a colon or other refspec syntax would let the name
// write references other than the remote-tracking branch).
std::optional<std::string> refresh_refspec(const std::string& qualified) {
  constexpr std::string_view prefix = "origin/";
  if (qualified.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string branch = qualified.substr(prefix.size());
  // The bare name "origin/" leaves an empty branch, which names nothing to fetch.
  if (branch.empty() || branch.find_first_of(":+*^~?[\\ ") != std::string::npos) return std::nullopt;
  int valid = 0;
  // The call reports validity through `valid` and its own failure through the return code, so both
  // are tested. Git's naming rules also catch what the character list misses, such as "a..b".
  if (git_reference_name_is_valid(&valid, ("refs/heads/" + branch).c_str()) < 0 || valid == 0) {
    git_error_clear();
    return std::nullopt;
  }
  // "origin/feature/x" gives +refs/heads/feature/x:refs/remotes/origin/feature/x. The plus lets
  // the tracking branch follow a remote branch whose history was rewritten.
  return "+refs/heads/" + branch + ":refs/remotes/origin/" + branch;
}

bool is_inside_path(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  // The whole first component is compared: "../a" gives ".." and is refused, while "..a/b" gives
  // "..a" and passes. Without a slash the entire path is the component.
  const std::string first = path.substr(0, path.find('/'));
  return first != "." && first != "..";
}

Error git_failure(const std::string& context, int code) {
  // Call this straight after the failing libgit2 call, before another one replaces the stored
  // error.
  return Error{context + git_error_text(capture_git_failure(code))};
}

// The file's text at the branch; "" when the path names nothing inside the tree.
Result<std::string> read_file_job(const AppHandle& app, const std::string& project_id, const std::string& repo_path,
                                  const std::string& qualified, const std::string& file_path) {
  ensure_libgit2();
  Repository repo;
  // libgit2 reads a C string up to the first NUL, so a path with one inside would open a
  // different, shorter path. The branch name and file path are tested for the same reason.
  if (repo_path.find('\0') != std::string::npos)
    return Error{"Failed to open repository: " + git_error_text(nul_byte_failure())};
  if (int code = git_repository_open(out(repo), repo_path.c_str()); code < 0)
    return git_failure("Failed to open repository: ", code);
  // A failed refresh leaves the branch as last fetched, which is still worth answering.
  if (auto refspec = refresh_refspec(qualified)) {
    if (fetch_origin(app, project_id, repo.get(), {*refspec}) < 0) git_error_clear();
  }
  Reference branch;
  if (qualified.find('\0') != std::string::npos) return Error{"Failed to find branch '" + qualified + "'"};
  // GIT_BRANCH_REMOTE looks under refs/remotes, which is why the name must carry its "origin/"
  // part.
  if (int code = git_branch_lookup(out(branch), repo.get(), qualified.c_str(), GIT_BRANCH_REMOTE); code < 0)
    return git_failure("Failed to find branch '" + qualified + "': ", code);
  Object commit;
  if (int code = git_reference_peel(out(commit), branch.get(), GIT_OBJECT_COMMIT); code < 0)
    return git_failure("Failed to get commit: ", code);
  Tree tree;
  if (int code = git_commit_tree(out(tree), reinterpret_cast<git_commit*>(commit.get())); code < 0)
    return git_failure("Failed to get tree: ", code);
  const std::string path = with_forward_slashes(file_path);
  if (!is_inside_path(path) || path.find('\0') != std::string::npos) return std::string();
  TreeEntry entry;
  // A file missing from the branch counts as empty text, not as an error, so a diff can set an
  // added or deleted file against nothing.
  if (int code = git_tree_entry_bypath(out(entry), tree.get(), path.c_str()); code < 0) {
    git_error_clear();
    return std::string();
  }
  Object object;
  if (int code = git_tree_entry_to_object(out(object), repo.get(), entry.get()); code < 0)
    return git_failure("Failed to get file object: ", code);
  // The path may name a directory, whose entry gives a tree; the blob cast below relies on this
  // test.
  if (git_object_type(object.get()) != GIT_OBJECT_BLOB) return Error{"Object is not a file"};
  auto* blob = reinterpret_cast<git_blob*>(object.get());
  // The size is passed explicitly because a blob may contain NUL bytes. The bytes are copied, as
  // the blob's memory goes away with `object`.
  std::string content(static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<size_t>(git_blob_rawsize(blob)));
  if (!is_valid_utf8(content)) return Error{"File content is not valid UTF-8"};
  return content;
}

// The git work, network refresh included, runs on a blocking-task thread.
Outcome read_file_at_branch(const AppHandle& app, const std::string& project_id, const std::string& repo_path,
                            const std::string& branch, const std::string& file_path) {
  // The arguments are captured by value, so the job does not depend on references held by the
  // caller while it runs on another thread.
  auto job = app.runtime().spawn_blocking(
      [app, project_id, repo_path, qualified = qualified_branch_name(branch), file_path]() -> Outcome {
        auto content = read_file_job(app, project_id, repo_path, qualified, file_path);
        if (!content) return Outcome::failure(content.error().message);
        return Outcome::success(Json(std::move(*content)));
      });
  // Waits for the job to end. Expected Git failures arrive as a failed Outcome; a standard
  // exception that escaped the job is turned into one here.
  try {
    return job.get();
  } catch (const std::exception& error) {
    return Outcome::failure(std::string("Task join error: ") + error.what());
  }
}

}  // namespace

void register_remote_git_commands(CommandRegistry& registry) {
  registry.bind<cmd::CheckAuth>([](CommandContext& context, const cmd::CheckAuth::Args& args) {
    return answer_reply(FailureForm::numbered, [&] { return check_auth(context.app(), args.repoPath, args.projId); });
  });
  registry.bind<cmd::PullChanges>([](CommandContext& context, const cmd::PullChanges::Args& args) {
    return answer_reply(FailureForm::numbered,
                        [&] { return pull_changes(context.app(), args.repoPath, args.projId, args.branchName); });
  });
  registry.bind<cmd::PushChanges>([](CommandContext& context, const cmd::PushChanges::Args& args) {
    return answer_reply(FailureForm::numbered,
                        [&] { return push_changes(context.app(), args.repoPath, args.projId, args.branchName); });
  });
  registry.bind<cmd::GetFileFromBranch>([](CommandContext& context, const cmd::GetFileFromBranch::Args& args) {
    return read_file_at_branch(context.app(), args.projId, args.repoPath, args.branchName, args.filePath);
  });
  registry.bind<cmd::GetDiffFromBranchFile>([](CommandContext& context, const cmd::GetDiffFromBranchFile::Args& args) {
    // The versions are read one after the other, each with its own refresh, and the first failure
    // is returned as it is. For a file that exists only on head, the result holds its text as
    // `head` and "" as `base`.
    Outcome head = read_file_at_branch(context.app(), args.projId, args.repoPath, args.head, args.filePath);
    if (!head.ok()) return head;
    Outcome base = read_file_at_branch(context.app(), args.projId, args.repoPath, args.base, args.filePath);
    if (!base.ok()) return base;
    return Outcome::success(Json{{"head", head.value()}, {"base", base.value()}});
  });
}

}  // namespace kestrafin::vcs
