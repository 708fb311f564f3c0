// Branch creation and checkout on real repositories; checkout never loses local work.

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Runs create_branch and checkout_branch through TestApp and then asks the git program and the
// file system what really happened, so a reply code is not taken as proof on its own. The
// GitCheckout fixture builds two branches that differ in known files and leaves main checked out;
// its tests then add local edits before switching. Refusals are checked for what they leave behind
// as well as for their code: file contents, HEAD and the existing branch must stay as they were.
TEST(GitBranches, CreateBranchAtHeadWithoutSwitching) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  const auto create = [&](const std::string& name) {
    return call_text(test, "create_branch", repo_args(repo, {{"branchName", name}}));
  };
  EXPECT_EQ(create("feature")["code"], -9);  // no commits yet

  git.commit_files(repo, {{"a.txt", "a\n"}});
  const std::string first = git.head_id(repo);
  EXPECT_EQ(test.call("create_branch", repo_args(repo, {{"branchName", "feature"}})).value,
            R"({"code":0,"message":"Branch created successfully"})");
  EXPECT_EQ(git.trim(git.git(repo, {"rev-parse", "feature"})), first);
  EXPECT_EQ(git.trim(git.git(repo, {"symbolic-ref", "--short", "HEAD"})), "main");

  // This commit moves main past feature, so the check below can tell a refused duplicate from one
  // that moved feature to the new HEAD.
  git.commit_files(repo, {{"b.txt", "b\n"}});
  EXPECT_EQ(create("feature")["code"], -4);
  EXPECT_EQ(git.trim(git.git(repo, {"rev-parse", "feature"})), first);
  EXPECT_EQ(create("bad..name")["code"], -12);
  // The explicit length 3 keeps the bytes after the NUL; without it the string would end at "a",
  // which is a valid branch name.
  EXPECT_EQ(create(std::string("a\0b", 3)),
            (Json{{"code", -1}, {"message", "data contained a nul byte that could not be represented as a string"}}));
}

class GitCheckout : public ::testing::Test {
 protected:
  // shared.txt is the same on both branches, differs.txt has different content on each, and
  // feature_only.txt exists only on feature. The tests rely on these three cases and on starting
  // from main.
  void SetUp() override {
    repo = git.init();
    git.commit_files(repo, {{"shared.txt", "shared\n"}, {"differs.txt", "main\n"}});
    git.git(repo, {"checkout", "-q", "-b", "feature"});
    git.commit_files(repo, {{"differs.txt", "feature\n"}, {"feature_only.txt", "f\n"}});
    git.git(repo, {"checkout", "-q", "main"});
  }

  Json checkout(const std::string& name, const std::string& type = "local") {
    return call_text(test, "checkout_branch",
                     repo_args(repo, {{"targetBranchName", name}, {"targetBranchType", type}, {"projId", "p"}}));
  }

  GitFixture git;
  TestApp test;
  fs::path repo;
};

TEST_F(GitCheckout, SwitchesKeepingUntrackedFilesAndUnrelatedEdits) {
  git.write(repo / "untracked.txt", "mine\n");
  git.write(repo / "shared.txt", "local edit\n");
  EXPECT_EQ(checkout("feature"), (Json{{"code", 0}, {"message", "Successfully Checked out"}}));
  EXPECT_EQ(git.read(repo / "differs.txt"), "feature\n");
  EXPECT_EQ(git.read(repo / "feature_only.txt"), "f\n");
  EXPECT_EQ(git.read(repo / "untracked.txt"), "mine\n");
  EXPECT_EQ(git.read(repo / "shared.txt"), "local edit\n");
  EXPECT_EQ(call_text(test, "find_current_branch", repo_args(repo))["data"]["branch"], "feature");
}

TEST_F(GitCheckout, RefusesWhenLocalChangesWouldBeOverwritten) {
  git.write(repo / "differs.txt", "precious\n");
  EXPECT_EQ(checkout("feature")["code"], -13);
  EXPECT_EQ(git.read(repo / "differs.txt"), "precious\n");
  // The absence of this file shows that the refusal came before any part of feature was written
  // out.
  EXPECT_FALSE(fs::exists(repo / "feature_only.txt"));
  EXPECT_EQ(git.trim(git.git(repo, {"symbolic-ref", "--short", "HEAD"})), "main");

  // An untracked file in the way of a tracked one is refused too, not overwritten.
  git.write(repo / "differs.txt", "main\n");
  git.write(repo / "feature_only.txt", "in the way\n");
  EXPECT_EQ(checkout("feature")["code"], -13);
  EXPECT_EQ(git.read(repo / "feature_only.txt"), "in the way\n");
}

TEST_F(GitCheckout, MissingBranchChangesNothing) {
  git.write(repo / "untracked.txt", "mine\n");
  Json missing = checkout("nope");
  EXPECT_EQ(missing["code"], -3);
  EXPECT_FALSE(missing.contains("data"));
  EXPECT_EQ(git.read(repo / "differs.txt"), "main\n");
  EXPECT_EQ(git.read(repo / "untracked.txt"), "mine\n");
}

TEST_F(GitCheckout, RemoteTrackingBranchesDetachHeadOnlyWithTheRemoteType) {
  fs::path clone = git.path("clone");
  git.git(git.path(""), {"clone", "-q", repo.string(), clone.string()});
  // checkout() reads repo at call time, so this points it at the clone, where feature exists only
  // as origin/feature.
  repo = clone;
  // The type must match "remote" exactly: a capital letter or an empty type gets the same -3 as
  // "local".
  for (const std::string type : {"local", "Remote", ""}) {
    EXPECT_EQ(checkout("origin/feature", type)["code"], -3) << type;
    EXPECT_EQ(git.read(repo / "differs.txt"), "main\n");
    EXPECT_EQ(git.trim(git.git(repo, {"symbolic-ref", "--short", "HEAD"})), "main");
  }
  EXPECT_EQ(checkout("origin/feature", "remote")["code"], 0);
  EXPECT_EQ(git.read(repo / "differs.txt"), "feature\n");
  // HEAD is compared by commit id because it is now detached and has no branch name to read.
  EXPECT_EQ(git.head_id(repo), git.trim(git.git(repo, {"rev-parse", "origin/feature"})));
  EXPECT_EQ(call_text(test, "find_current_branch", repo_args(repo)),
            (Json{{"code", -1}, {"message", "Unable to retrieve branch"}}));
}

}  // namespace
}  // namespace kestrafin::testing
