/*
 * Reads a repository without changing it: where it is, its current branch, its branch lists and
 * its commits. Both commit listings set up a revision walk and hand it to one shared loop, which
 * turns each commit into JSON text. Names and messages pass through utf8_from_git or a UTF-8 check
 * before they enter JSON. Cases that end normally but leave a libgit2 error recorded clear it
 * before returning.
 */
#include "core/text.hpp"
#include "vcs/git_tools.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/local_steps.hpp"

namespace kestrafin::vcs {
namespace {

// One commit as the compact JSON text of its record.
std::string commit_record_text(git_repository* repo, const git_oid& id) {
  Commit commit;
  git_check(git_commit_lookup(out(commit), repo, &id));
  // One character more than the hex id, for the terminating zero; a shorter buffer would make
  // git_oid_tostr cut the id.
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, &id);
  std::string message = utf8_from_git(git_commit_message(commit.get()), "commit message");
  const git_signature* author = git_commit_author(commit.get());
  std::string author_name = utf8_from_git(author == nullptr ? nullptr : author->name, "commit author");
  auto time = utc_time_text(git_commit_time(commit.get()));
  // A commit can carry any 64-bit time, so the conversion may have no answer. The exception then
  // ends the whole listing, not just this record.
  if (!time)
    throw GitError(generic_failure("commit " + std::string(hex) + " has a time outside the years 0000 to 9999"));

  Json record = Json::object();
  record["commit_id"] = hex;
  record["commit_message"] = std::string(trim_unicode(message));
  record["commit_author"] = author_name;
  record["commit_time"] = *time;
  return to_json_text(record);
}

// The caller must already have pushed the starting points and chosen the order. The elements are
// JSON texts, not objects, so a reader parses each one again. A walk without commits gives an
// empty array.
Json walk_commit_texts(git_repository* repo, git_revwalk* walk) {
  Json texts = Json::array();
  git_oid id;
  for (;;) {
    int code = git_revwalk_next(&id, walk);
    if (code == GIT_ITEROVER) break;
    git_check(code);
    texts.push_back(commit_record_text(repo, id));
  }
  // The end of the walk is reported as an error code, so whatever it recorded is dropped.
  git_error_clear();
  return texts;
}

}  // namespace

std::string find_git_repo(const std::string& project_path) {
  ensure_libgit2();
  // c_str() would end at the zero byte and the search would start from a different, shorter path.
  if (project_path.find('\0') != std::string::npos) return {};
  GitBuf found;
  // The 1 lets the search climb across file system borders, and the null sets no folder to stop
  // at. For a project in /work/app/src it can find "/work/app/.git/", the repository folder and
  // not the working copy.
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
  // A repository without commits is a valid state, so it answers ok with a fixed branch name and
  // no upstream.
  if (code == GIT_EUNBORNBRANCH) {
    git_error_clear();
    return GitCommandReply::ok("Current Branch Found", Json{{"branch", "master"}, {"hasUpstream", false}});
  }
  if (code < 0) return branch_not_found();

  const char* short_name = git_reference_shorthand(head.get());
  if (short_name == nullptr || !is_valid_utf8(short_name)) return branch_not_found();
  Reference branch;
  // With a detached HEAD the short name is "HEAD"; normally no local branch has that name, so the
  // lookup fails and the reply is a failure.
  if (git_branch_lookup(out(branch), repo.get(), short_name, GIT_BRANCH_LOCAL) < 0) return branch_not_found();
  Reference upstream;
  // A branch without an upstream is an ordinary answer, so the code is not checked further and its
  // error is cleared.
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
    // Declared inside the loop so that each reference is released before the next; the name below
    // points into it and is copied first.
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

std::string commit_history_text(const std::string& repo_path) {
  Repository repo = open_repo(repo_path);
  Revwalk walk;
  git_check(git_revwalk_new(out(walk), repo.get()));
  // Fails when HEAD has no commit yet, so an empty repository gives an error and not an empty
  // list.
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
  // A missing upstream gets its own text but keeps libgit2's error number, unlike the other
  // failures, which go through git_check.
  if (int code = git_branch_upstream(out(upstream), branch.get()); code < 0) {
    auto failure = capture_git_failure(code);
    return {git_error_number(failure.code), "Remote upstream branch not found", std::nullopt};
  }
  Revwalk walk;
  git_check(git_revwalk_new(out(walk), repo.get()));
  const char* name = nullptr;
  git_check(git_branch_name(&name, branch.get()));
  // The result is dropped on purpose: this call and the next serve just to check the names.
  utf8_from_git(name, "the branch name");
  git_check(git_branch_name(&name, upstream.get()));
  utf8_from_git(name, "the upstream branch name");
  // Full reference names: a tag or a local branch that shares the short name of a branch
  // must not change what the range means.
  std::string range = std::string(git_reference_name(upstream.get())) + ".." + git_reference_name(branch.get());
  // The range hides what the upstream reaches and walks the rest of the branch. With A and B
  // upstream and A, B, C local, only C is listed; with nothing to push the list is empty.
  git_check(git_revwalk_push_range(walk.get(), range.c_str()));
  return GitCommandReply::ok("success", walk_commit_texts(repo.get(), walk.get()));
}

}  // namespace kestrafin::vcs
