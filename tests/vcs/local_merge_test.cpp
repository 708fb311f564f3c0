// Concluding and abandoning merges left by a conflicting merge made with the git program.

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Exercises continue_merge and abort_merge on a merge that git itself left half done. SetUp makes
// two branches that collide in conflict.txt, and start_conflicting_merge adds unrelated local work
// and runs the merge until it stops with MERGE_HEAD in place. From there the tests either resolve
// and continue, checking the parents, message and content of the new commit, or abort and check
// that HEAD's files return while unrelated work stays. Both commands are also called with no merge
// under way.
const Json kNulReply = {{"code", -1},
                        {"message", "data contained a nul byte that could not be represented as a string"}};

// main and other both change conflict.txt; other also adds added.txt and changes clean.txt.
// Before merging, the user has an unrelated edit in mine.txt and an untracked note.
class GitMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = git.init();
    git.commit_files(repo, {{"conflict.txt", "base\n"}, {"clean.txt", "clean\n"}, {"mine.txt", "mine\n"}}, "base");
    git.git(repo, {"checkout", "-q", "-b", "other"});
    git.commit_files(repo, {{"conflict.txt", "theirs\n"}, {"clean.txt", "clean2\n"}, {"added.txt", "added\n"}},
                     "their work");
    git.git(repo, {"checkout", "-q", "main"});
    git.commit_files(repo, {{"conflict.txt", "ours\n"}}, "our work");
    // These two ids are the expected parents of the merge commit, ours first and theirs second.
    ours = git.head_id(repo);
    theirs = git.trim(git.git(repo, {"rev-parse", "other"}));
  }

  // Uses run_git because a failing exit is the expected result here, and returns void because
  // ASSERT macros need that. The edit to mine.txt does not block the merge, since other never
  // changes that file.
  void start_conflicting_merge() {
    git.write(repo / "mine.txt", "my unrelated edit\n");
    git.write(repo / "note.txt", "untracked\n");
    auto merge = git.run_git(repo, {"merge", "other"});
    ASSERT_NE(merge.exit_status, 0);
    ASSERT_TRUE(fs::exists(repo / ".git" / "MERGE_HEAD"));
  }

  Json continue_merge(const std::string& message = "Merge other") {
    return call_text(test, "continue_merge", repo_args(repo, {{"commitMessage", message}}));
  }
  Json abort_merge() { return call_text(test, "abort_merge", repo_args(repo)); }
  std::string porcelain() { return git.git(repo, {"status", "--porcelain=v1", "--untracked-files=all"}); }

  GitFixture git;
  TestApp test;
  fs::path repo;
  std::string ours, theirs;
};

TEST_F(GitMerge, ContinueNeedsAMergeAndAResolvedIndex) {
  // The name is missing here, yet the reply is about MERGE_HEAD, so the merge state is looked up
  // before the identity.
  git.git(repo, {"config", "--unset", "user.name"});
  EXPECT_EQ(continue_merge(), (Json{{"code", -1}, {"message", "Unable to resolve MERGE_HEAD"}}));
  git.git(repo, {"config", "user.name", "Repo User"});

  start_conflicting_merge();
  // The index still holds the conflicting versions of conflict.txt, and a tree cannot be written
  // from those.
  EXPECT_EQ(continue_merge(), (Json{{"code", 8}, {"message", "cannot create a tree from a not fully merged index."}}));

  git.write(repo / "conflict.txt", "resolved\n");
  // Staging replaces the conflicting versions with one resolved entry, so the next failure can
  // only concern the identity.
  EXPECT_EQ(call_text(test, "modify_file_status",
                      repo_args(repo, {{"filePath", "conflict.txt"}, {"action", "stage"}}))["code"],
            0);
  git.git(repo, {"config", "--unset", "user.email"});
  EXPECT_EQ(continue_merge(), (Json{{"code", 1}, {"message", "config value 'user.email' was not found"}}));
  git.git(repo, {"config", "user.email", "repo@example.test"});
  EXPECT_EQ(continue_merge(std::string("a\0b", 3)), kNulReply);
  // After the refused attempts HEAD has not moved and MERGE_HEAD is still there, so the same merge
  // can be continued again.
  EXPECT_EQ(git.head_id(repo), ours);
  EXPECT_TRUE(fs::exists(repo / ".git" / "MERGE_HEAD"));

  const std::string message = "  Merge branch 'other'\n\n";
  EXPECT_EQ(test.call("continue_merge", repo_args(repo, {{"commitMessage", message}})).value,
            R"({"code":0,"message":"All Conflicts are resolved in the file"})");
  EXPECT_EQ(git.trim(git.git(repo, {"log", "-1", "--format=%P"})), ours + " " + theirs);
  EXPECT_EQ(git.git(repo, {"log", "-1", "--format=%an <%ae>|%cn <%ce>"}),
            "Repo User <repo@example.test>|Repo User <repo@example.test>\n");
  const std::string raw = git.git(repo, {"cat-file", "commit", "HEAD"});
  EXPECT_EQ(raw.substr(raw.find("\n\n") + 2), message);
  // The content is read from the commit, not from the working tree, to show that the resolved
  // index was recorded.
  EXPECT_EQ(git.git(repo, {"show", "HEAD:conflict.txt"}), "resolved\n");
  EXPECT_EQ(git.git(repo, {"show", "HEAD:added.txt"}), "added\n");
  EXPECT_FALSE(fs::exists(repo / ".git" / "MERGE_HEAD"));
  // Success also ended the merge state, so a second call answers as if no merge had been started.
  EXPECT_EQ(continue_merge(), (Json{{"code", -1}, {"message", "Unable to resolve MERGE_HEAD"}}));
}

TEST_F(GitMerge, ContinueOnAnUnbornBranchHasOnlyTheMergedParent) {
  // HEAD now names a branch without commits, while the index keeps main's files. Writing
  // MERGE_HEAD by hand then stands for a merge, and %P must give one id, not two.
  git.git(repo, {"symbolic-ref", "HEAD", "refs/heads/fresh"});
  git.write(repo / ".git" / "MERGE_HEAD", theirs + "\n");
  EXPECT_EQ(continue_merge()["code"], 0);
  EXPECT_EQ(git.trim(git.git(repo, {"log", "-1", "--format=%P", "fresh"})), theirs);
}

TEST_F(GitMerge, AbortRestoresHeadAndKeepsUnrelatedWork) {
  start_conflicting_merge();
  EXPECT_EQ(test.call("abort_merge", repo_args(repo)).value, R"({"code":0,"message":"Abort Success"})");
  EXPECT_EQ(git.read(repo / "conflict.txt"), "ours\n");
  EXPECT_EQ(git.read(repo / "clean.txt"), "clean\n");
  // added.txt came in with the merge and is not in HEAD, so it is removed, while note.txt was
  // never in the index and stays.
  EXPECT_FALSE(fs::exists(repo / "added.txt"));
  EXPECT_EQ(git.read(repo / "mine.txt"), "my unrelated edit\n");
  EXPECT_EQ(git.read(repo / "note.txt"), "untracked\n");
  EXPECT_EQ(porcelain(), " M mine.txt\n?? note.txt\n");
  EXPECT_FALSE(fs::exists(repo / ".git" / "MERGE_HEAD"));
  EXPECT_EQ(git.head_id(repo), ours);
}

TEST_F(GitMerge, AbortOutsideAMergeKeepsEditsAndAnswersTheSame) {
  // One edit stays unstaged and one is staged; with no MERGE_HEAD neither may be reset, although
  // the reply equals that of a real abort.
  git.write(repo / "conflict.txt", "work in progress\n");
  git.write(repo / "clean.txt", "staged work\n");
  git.git(repo, {"add", "clean.txt"});
  EXPECT_EQ(abort_merge(), (Json{{"code", 0}, {"message", "Abort Success"}}));
  EXPECT_EQ(git.read(repo / "conflict.txt"), "work in progress\n");
  EXPECT_EQ(porcelain(), "M  clean.txt\n M conflict.txt\n");

  // A repository without commits has no HEAD to return to, so the command reports that and leaves
  // the file alone.
  fs::path empty = git.init("empty");
  git.write(empty / "a.txt", "a\n");
  EXPECT_EQ(call_text(test, "abort_merge", repo_args(empty)),
            (Json{{"code", -1}, {"message", "Unable to resolve HEAD"}}));
  EXPECT_EQ(git.read(empty / "a.txt"), "a\n");
}

}  // namespace
}  // namespace kestrafin::testing
