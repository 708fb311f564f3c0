// Staging, unstaging, discarding and committing on real repositories.

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Drives modify_file_status and create_commit on real repositories and compares the outcome with
// git's porcelain status, raw commit objects and file contents. The tests prepare changes with the
// git program or plain file writes, send one command through TestApp, and read the state back with
// git. Staging moves a change between the two porcelain columns, discarding returns files to their
// HEAD content, and committing takes the index as it stands. The members are initialised in order,
// so git must stay declared before repo, which calls git.init().
class GitStaging : public ::testing::Test {
 protected:
  Json modify(const std::string& path, const std::string& action) {
    return call_text(test, "modify_file_status", repo_args(repo, {{"filePath", path}, {"action", action}}));
  }
  // The first column is the index and the second the working tree. Listing all untracked files
  // names those inside new folders one by one, and turning renames off keeps a move as a deletion
  // plus an addition.
  std::string porcelain() {
    return git.git(repo, {"status", "--porcelain=v1", "--untracked-files=all", "--no-renames"});
  }

  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
};

TEST_F(GitStaging, StageAndUnstageOnePathOrEverything) {
  git.commit_files(repo, {{"dir/a.txt", "a\n"}, {"b.txt", "b\n"}, {"gone.txt", "g\n"}});
  git.write(repo / "dir" / "a.txt", "a2\n");
  git.write(repo / "b.txt", "b2\n");
  git.write(repo / "new.txt", "n\n");
  fs::remove(repo / "gone.txt");

  // The backslash path must reach the entry that git stores as dir/a.txt, and only that entry may
  // change column.
  EXPECT_EQ(test.call("modify_file_status", repo_args(repo, {{"filePath", "dir\\a.txt"}, {"action", "stage"}})).value,
            R"({"code":0,"message":"success"})");
  EXPECT_EQ(porcelain(), " M b.txt\nM  dir/a.txt\n D gone.txt\n?? new.txt\n");

  // "." also takes in the deletion and the untracked file, not just the modified ones.
  EXPECT_EQ(modify(".", "stage")["code"], 0);
  EXPECT_EQ(porcelain(), "M  b.txt\nM  dir/a.txt\nD  gone.txt\nA  new.txt\n");
  // With everything staged, only index states may remain; a working-tree number such as 9 or 10
  // would mean that something was left unstaged.
  for (const auto& element : call_text(test, "get_repo_status", repo_args(repo)))
    for (int number : element.begin().value()) EXPECT_TRUE(number >= 1 && number <= 5) << element;

  EXPECT_EQ(modify("b.txt", "unstage")["code"], 0);
  EXPECT_EQ(porcelain(), " M b.txt\nM  dir/a.txt\nD  gone.txt\nA  new.txt\n");
  EXPECT_EQ(modify(".", "unstage")["code"], 0);
  EXPECT_EQ(porcelain(), " M b.txt\n M dir/a.txt\n D gone.txt\n?? new.txt\n");

  // Detached HEAD unstages against HEAD's commit just the same.
  git.git(repo, {"add", "b.txt"});
  git.git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(modify("b.txt", "unstage")["code"], 0);
  EXPECT_EQ(porcelain(), " M b.txt\n M dir/a.txt\n D gone.txt\n?? new.txt\n");

  for (const std::string action : {"Stage", "remove", ""})
    EXPECT_EQ(modify("b.txt", action), (Json{{"code", -1}, {"message", "unknown action"}})) << action;
}

TEST_F(GitStaging, UnstageWithoutCommitsEmptiesTheIndex) {
  git.write(repo / "a.txt", "a\n");
  git.write(repo / "b.txt", "b\n");
  git.git(repo, {"add", "-A"});
  // There is no HEAD commit to reset the entry to, so unstaging drops it from the index and the
  // file turns untracked.
  EXPECT_EQ(modify("a.txt", "unstage")["code"], 0);
  EXPECT_EQ(porcelain(), "A  b.txt\n?? a.txt\n");
  EXPECT_EQ(modify(".", "unstage")["code"], 0);
  EXPECT_EQ(porcelain(), "?? a.txt\n?? b.txt\n");
}

TEST_F(GitStaging, DiscardRestoresFromHeadAndLeavesUntrackedFiles) {
  git.commit_files(repo, {{"a.txt", "a\n"}, {"sub/b.txt", "b\n"}, {"c.txt", "c\n"}});
  git.write(repo / "a.txt", "changed\n");
  git.write(repo / "sub" / "b.txt", "staged change\n");
  git.git(repo, {"add", "sub/b.txt"});
  git.write(repo / "c.txt", "changed\n");
  git.write(repo / "untracked.txt", "keep\n");

  // This edit is already staged, so restoring from the index would keep "staged change"; getting
  // "b\n" back shows that HEAD is the source.
  EXPECT_EQ(modify("sub\\b.txt", "discard")["code"], 0);
  EXPECT_EQ(git.read(repo / "sub" / "b.txt"), "b\n");
  EXPECT_EQ(git.read(repo / "a.txt"), "changed\n");

  EXPECT_EQ(modify(".", "discard")["code"], 0);
  EXPECT_EQ(git.read(repo / "a.txt"), "a\n");
  EXPECT_EQ(git.read(repo / "c.txt"), "c\n");
  EXPECT_EQ(git.read(repo / "untracked.txt"), "keep\n");
  // No tracked path is listed, so the index was reset along with the files.
  EXPECT_EQ(porcelain(), "?? untracked.txt\n");
}

TEST_F(GitStaging, CommitRecordsTheIndexWithTheConfiguredIdentity) {
  // Root commit on an unborn branch.
  git.write(repo / "a.txt", "a\n");
  git.git(repo, {"add", "a.txt"});
  git.write(repo / "unstaged.txt", "u\n");
  const std::string message = "  first line\n\nbody \xC3\xA9\n\n";
  EXPECT_EQ(test.call("create_commit", repo_args(repo, {{"commitMessage", message}})).value,
            R"({"code":0,"message":"Success"})");
  // A raw commit is header lines, a blank line, then the message. The first "\n\n" ends the
  // headers, so the text two bytes on must equal the message with its leading spaces and trailing
  // newlines intact.
  const std::string raw = git.git(repo, {"cat-file", "commit", "HEAD"});
  EXPECT_EQ(raw.substr(raw.find("\n\n") + 2), message);
  // The fixture hands Ada Tester only to git child processes, so Repo User must come from the
  // repository's configuration. The empty %P marks a root commit.
  EXPECT_EQ(git.git(repo, {"log", "-1", "--format=%an <%ae>|%cn <%ce>|%P"}),
            "Repo User <repo@example.test>|Repo User <repo@example.test>|\n");
  EXPECT_EQ(git.git(repo, {"ls-tree", "--name-only", "HEAD"}), "a.txt\n");
  EXPECT_EQ(call_text(test, "find_current_branch", repo_args(repo))["data"]["branch"], "main");

  // Nothing staged: a commit with its parent's tree.
  const std::string parent = git.head_id(repo);
  EXPECT_EQ(call_text(test, "create_commit", repo_args(repo, {{"commitMessage", "empty"}}))["code"], 0);
  EXPECT_EQ(git.trim(git.git(repo, {"log", "-1", "--format=%P %T"})),
            parent + " " + git.trim(git.git(repo, {"rev-parse", "HEAD~1^{tree}"})));

  Json nul = call_text(test, "create_commit", repo_args(repo, {{"commitMessage", std::string("a\0b", 3)}}));
  EXPECT_EQ(nul,
            (Json{{"code", -1}, {"message", "data contained a nul byte that could not be represented as a string"}}));
  // The two commits are the root and the empty one; the refused message added none.
  EXPECT_EQ(git.trim(git.git(repo, {"rev-list", "--count", "HEAD"})), "2");
}

TEST_F(GitStaging, CommitWithoutIdentityCreatesNothing) {
  fs::path bare_identity = git.init("anonymous", /*identity=*/false);
  // This commit works without a configured user because the fixture passes the author and
  // committer in git's environment.
  git.commit_files(bare_identity, {{"a.txt", "a\n"}});
  const std::string before = git.head_id(bare_identity);
  Json reply = call_text(test, "create_commit", repo_args(bare_identity, {{"commitMessage", "x"}}));
  EXPECT_EQ(reply, (Json{{"code", 1}, {"message", "config value 'user.name' was not found"}}));
  EXPECT_EQ(git.head_id(bare_identity), before);

  // With the name set, the error moves on to the email, which shows the order of the two lookups.
  git.git(bare_identity, {"config", "user.name", "Only Name"});
  EXPECT_EQ(call_text(test, "create_commit", repo_args(bare_identity, {{"commitMessage", "x"}})),
            (Json{{"code", 1}, {"message", "config value 'user.email' was not found"}}));
  // An empty email counts as found but is still refused, hence -1 instead of the 1 for a missing
  // value.
  git.git(bare_identity, {"config", "user.email", ""});
  EXPECT_EQ(call_text(test, "create_commit", repo_args(bare_identity, {{"commitMessage", "x"}}))["code"], -1);
  EXPECT_EQ(git.head_id(bare_identity), before);
}

}  // namespace
}  // namespace kestrafin::testing
