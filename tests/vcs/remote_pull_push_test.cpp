// Pull and push against a bare repository reached by path, as a real "origin".

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// The seed plays another developer who moves origin, while repo is the working copy the commands
// act on. Both reach origin by path, so no login takes part.
class RemoteGit : public ::testing::Test {
 protected:
  void SetUp() override {
    origin = git.path("origin.git");
    fs::create_directories(origin);
    git.git(origin, {"init", "-q", "--bare", "-b", "main"});
    seed = git.init("seed");
    git.commit_files(seed, {{"shared.txt", "one\n"}, {"other.txt", "other\n"}}, "first");
    git.git(seed, {"remote", "add", "origin", origin.string()});
    git.git(seed, {"push", "-q", "origin", "main"});
    repo = clone("repo");
  }

  fs::path clone(const std::string& name) {
    git.git(git.path("."), {"clone", "-q", origin.string(), git.path(name).string()});
    // The merge commit made by pull is expected to carry this identity, so it is set in the clone
    // and does not depend on the machine's configuration.
    git.git(git.path(name), {"config", "user.name", "Repo User"});
    git.git(git.path(name), {"config", "user.email", "repo@example.test"});
    return git.path(name);
  }

  // A new commit on origin's main, made from the seed repository.
  void remote_commit(std::initializer_list<std::pair<std::string, std::string>> files) {
    // Brings the seed up to date first, so that its push stays a fast-forward even if origin has
    // moved meanwhile.
    git.git(seed, {"pull", "-q", "--no-rebase", "origin", "main"});
    git.commit_files(seed, files, "remote change");
    git.git(seed, {"push", "-q", "origin", "main"});
  }

  Json pull(const std::string& branch = "main") {
    return call_text(test, "pull_changes", repo_args(repo, {{"projId", "p"}, {"branchName", branch}}));
  }
  Json push(const std::string& branch) {
    return call_text(test, "push_changes", repo_args(repo, {{"projId", "p"}, {"branchName", branch}}));
  }
  std::string rev(const fs::path& dir, const std::string& name) { return git.trim(git.git(dir, {"rev-parse", name})); }

  GitFixture git;
  TestApp test;
  fs::path origin, seed, repo;
};

TEST_F(RemoteGit, PullUpToDateAndFastForwardKeepLocalEdits) {
  git.write(repo / "other.txt", "local edit\n");
  EXPECT_EQ(pull(), (Json{{"code", 0}, {"message", "All branches are upto date"}}));

  remote_commit({{"shared.txt", "two\n"}});
  EXPECT_EQ(pull(), (Json{{"code", 0}, {"message", "Updated branch by Fast-forward"}}));
  EXPECT_EQ(rev(repo, "main"), rev(origin, "main"));
  EXPECT_EQ(git.read(repo / "shared.txt"), "two\n");
  EXPECT_EQ(git.read(repo / "other.txt"), "local edit\n");  // untouched by the update: kept
  EXPECT_NE(git.git(repo, {"reflog", "show", "main"}).find("Fast-forwarded main"), std::string::npos);
  // The blank first column means the index matches HEAD: the update left no staged change, and the
  // edit remains a working tree change.
  EXPECT_EQ(git.git(repo, {"status", "--porcelain"}), " M other.txt\n");
}

TEST_F(RemoteGit, FastForwardOverALocalEditOfAnUpdatedFileChangesNothing) {
  const std::string before = rev(repo, "HEAD");
  remote_commit({{"shared.txt", "two\n"}});
  // The edit touches the very file the fast-forward has to replace, so the checkout cannot go
  // ahead without losing it.
  git.write(repo / "shared.txt", "my work\n");
  const Json answer = pull();
  EXPECT_EQ(answer["code"], 11) << answer;  // checkout conflict
  // The branch must not move when the checkout fails. Otherwise the old files would show up as
  // changes that undo the remote commit.
  EXPECT_EQ(rev(repo, "HEAD"), before);
  EXPECT_EQ(git.read(repo / "shared.txt"), "my work\n");
}

TEST_F(RemoteGit, CleanMergeCommitsWithBothParentsAndKeepsUnrelatedEdits) {
  remote_commit({{"remote.txt", "r\n"}});
  // Each side now has one commit the other lacks, in different files, so a fast-forward is
  // impossible but the merge is free of conflicts.
  git.commit_files(repo, {{"local.txt", "l\n"}}, "local");
  const std::string local_head = rev(repo, "HEAD");
  git.write(repo / "other.txt", "uncommitted\n");
  EXPECT_EQ(pull(), (Json{{"code", 0}, {"message", "Updated by 3-way merge"}}));
  // The order of parents matters: the first is the local branch, which git log --first-parent
  // follows, and the second is what was merged in.
  EXPECT_EQ(rev(repo, "HEAD^1"), local_head);
  EXPECT_EQ(rev(repo, "HEAD^2"), rev(origin, "main"));
  EXPECT_EQ(git.trim(git.git(repo, {"log", "-1", "--format=%s%n%an <%ae>"})),
            "Merge remote-tracking branch 'origin/main' into main\nRepo User <repo@example.test>");
  EXPECT_EQ(git.read(repo / "remote.txt"), "r\n");
  EXPECT_EQ(git.read(repo / "other.txt"), "uncommitted\n");
  // A leftover MERGE_HEAD would make git treat the merge as still in progress.
  EXPECT_FALSE(fs::exists(repo / ".git" / "MERGE_HEAD"));
}

TEST_F(RemoteGit, ConflictingMergeListsPathsAndLeavesTheMergeOpen) {
  remote_commit({{"shared.txt", "remote\n"}});
  // Both sides replace the same line "one", which git cannot merge by itself.
  git.commit_files(repo, {{"shared.txt", "local\n"}}, "local");
  const Json answer = pull();
  EXPECT_EQ(answer, (Json{{"code", -2},
                          {"message", "Conflicts found"},
                          {"data",
                           {{"conflict", Json::array({{{"path", "shared.txt"}}})},
                            {"commitMessage", "Merge remote-tracking branch 'origin/main' into main"}}}}));
  // While MERGE_HEAD exists, the commit that ends the merge gets both parents. The reply hands
  // over the message for it.
  EXPECT_TRUE(fs::exists(repo / ".git" / "MERGE_HEAD"));
  EXPECT_NE(git.read(repo / "shared.txt").find("<<<<<<<"), std::string::npos);
}

TEST_F(RemoteGit, PullRefusals) {
  git.git(repo, {"branch", "other"});
  // With an upstream that is ahead, this branch could be fast-forwarded, so not being checked out
  // is the one reason left to refuse.
  git.git(repo, {"branch", "--set-upstream-to=origin/main", "other"});
  remote_commit({{"shared.txt", "two\n"}});
  const std::string before = rev(repo, "main");
  const Json not_checked_out = pull("other");
  EXPECT_EQ(not_checked_out["code"], -1);
  EXPECT_NE(not_checked_out["message"].get<std::string>().find("not the checked-out branch"), std::string::npos);
  EXPECT_EQ(rev(repo, "main"), before);

  git.git(repo, {"branch", "local-only"});
  const Json no_upstream = pull("local-only");
  EXPECT_GT(no_upstream["code"].get<int>(), 0);
  EXPECT_EQ(no_upstream["message"], "Remote upstream branch not found");
  EXPECT_EQ(pull("missing")["code"], 1);

  // Git also rewrites the upstream of main to "Origin", yet the pull is refused, so a remote named
  // exactly "origin" is required.
  git.git(repo, {"remote", "rename", "origin", "Origin"});
  EXPECT_EQ(pull(), (Json{{"code", -1}, {"message", "Default Remote origin not found"}}));
}

TEST_F(RemoteGit, FirstPushTracksOriginAndRejectsNonFastForward) {
  git.git(repo, {"checkout", "-q", "-b", "feature"});
  git.commit_files(repo, {{"f.txt", "f\n"}}, "feature");
  EXPECT_EQ(push("feature"), (Json{{"code", 0}, {"message", "Push Complete"}}));
  EXPECT_EQ(rev(origin, "feature"), rev(repo, "feature"));
  // The branch was created without an upstream, so this one was recorded by the push.
  EXPECT_EQ(git.trim(git.git(repo, {"rev-parse", "--abbrev-ref", "feature@{upstream}"})), "origin/feature");
  git.commit_files(repo, {{"f.txt", "g\n"}}, "more");
  const std::string outgoing =
      call_text(test, "get_outgoing_commits", repo_args(repo, {{"branchName", "feature"}}))["data"].dump();
  // The commit "more" is outgoing because the first push left a remote-tracking branch to compare
  // with.
  EXPECT_NE(outgoing.find("more"), std::string::npos) << outgoing;
  EXPECT_EQ(push("feature")["code"], 0);
  EXPECT_EQ(rev(origin, "feature"), rev(repo, "feature"));

  // Origin's main gains a commit that the local main lacks, and the local main then gets one of
  // its own. The push could succeed only by dropping the remote commit, so origin must stay as it
  // was.
  remote_commit({{"shared.txt", "remote\n"}});
  git.git(repo, {"checkout", "-q", "main"});
  git.commit_files(repo, {{"local.txt", "l\n"}}, "local");
  const std::string remote_main = rev(origin, "main");
  const Json rejected = push("main");
  EXPECT_EQ(rejected["code"], 9) << rejected;
  EXPECT_EQ(rev(origin, "main"), remote_main);
  EXPECT_EQ(push("nope")["code"], 1);
}

}  // namespace
}  // namespace kestrafin::testing
