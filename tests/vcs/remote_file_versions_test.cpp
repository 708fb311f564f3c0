// Reading a file on origin's branches: refreshed from the remote, answered from the
// remote-tracking branch, and branch names that cannot be refspecs are never fetched with.

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Origin starts with main and feature on one commit, and the clone has remote-tracking branches
// for both. Tests then move origin through the seed, so the clone is behind until a command
// fetches.
class RemoteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    origin = git.path("origin.git");
    fs::create_directories(origin);
    git.git(origin, {"init", "-q", "--bare", "-b", "main"});
    seed = git.init("seed");
    git.commit_files(seed, {{"dir/a.txt", "one\n"}}, "first");
    git.git(seed, {"remote", "add", "origin", origin.string()});
    git.git(seed, {"push", "-q", "origin", "main"});
    // The tests move main alone, so feature keeps "one" and the two branches can be told apart.
    git.git(seed, {"push", "-q", "origin", "main:feature"});
    git.git(git.path("."), {"clone", "-q", origin.string(), git.path("repo").string()});
    repo = git.path("repo");
  }

  CallResult read(const std::string& branch, const std::string& file) {
    return test.call("get_file_from_branch",
                     repo_args(repo, {{"projId", "p"}, {"branchName", branch}, {"filePath", file}}));
  }

  GitFixture git;
  TestApp test;
  fs::path origin, seed, repo;
};

TEST_F(RemoteFiles, ReadsTheRefreshedRemoteBranch) {
  // Pushed after the clone was made, so "two" can be read only if the call itself fetches.
  git.commit_files(seed, {{"dir/a.txt", "two\n"}, {"bin.dat", std::string("\xff\xfe", 2)}}, "second");
  git.git(seed, {"push", "-q", "origin", "main"});
  for (const char* branch : {"main", "origin/main"}) {
    const auto answer = read(branch, "dir\\a.txt");
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, "two\n") << branch;
  }
  // A missing file and a path leading outside both read as empty text, while a folder or binary
  // content is an error.
  EXPECT_EQ(read("main", "missing.txt").value, "");
  EXPECT_EQ(read("main", "../outside").value, "");
  EXPECT_EQ(read("main", "dir").error, "Object is not a file");
  EXPECT_EQ(read("main", "bin.dat").error, "File content is not valid UTF-8");

  const auto diff =
      test.call("get_diff_from_branch_file",
                repo_args(repo, {{"projId", "p"}, {"head", "main"}, {"base", "feature"}, {"filePath", "dir/a.txt"}}));
  ASSERT_TRUE(diff.ok) << diff.error;
  EXPECT_EQ(diff.value, (Json{{"head", "two\n"}, {"base", "one\n"}}));
}

TEST_F(RemoteFiles, FailuresAndUnsafeBranchNames) {
  const std::string main_before = git.trim(git.git(repo, {"rev-parse", "main"}));
  git.commit_files(seed, {{"dir/a.txt", "two\n"}}, "second");
  git.git(seed, {"push", "-q", "origin", "main"});
  // Used in a fetch, this name would be a refspec that writes origin's main over the local main.
  // The comparison with main_before shows that the local branch did not move.
  const auto unsafe = read("main:refs/heads/main", "dir/a.txt");
  EXPECT_FALSE(unsafe.ok);
  EXPECT_EQ(unsafe.error.rfind("Failed to find branch 'origin/main:refs/heads/main': ", 0), 0u) << unsafe.error;
  EXPECT_EQ(git.trim(git.git(repo, {"rev-parse", "main"})), main_before);

  // The error names 'origin-fix' as given, without "origin/" in front, unlike the name tried
  // before it.
  const auto unqualified = read("origin-fix", "dir/a.txt");
  EXPECT_EQ(unqualified.error.rfind("Failed to find branch 'origin-fix': ", 0), 0u) << unqualified.error;
  EXPECT_NE(unqualified.error.find("code=NotFound (-3)"), std::string::npos) << unqualified.error;

  repo = git.path("nowhere");
  EXPECT_EQ(read("main", "a").error.rfind("Failed to open repository: ", 0), 0u);
}

TEST_F(RemoteFiles, AnswersFromLastFetchWhenTheRemoteIsGone) {
  // The fetch can no longer work, so "one" has to come from the tracking branch that the clone
  // made.
  fs::remove_all(origin);
  const auto answer = read("main", "dir/a.txt");
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, "one\n");
}

}  // namespace
}  // namespace kestrafin::testing
