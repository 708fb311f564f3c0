// Commit history and outgoing commits on real repositories.

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Checks get_commit_history and get_outgoing_commits against histories built with the git program.
// Both commands return commits as JSON strings inside a JSON array, so parse_commit_texts decodes
// each one a second time before the tests look at its fields. The first test covers trimming, time
// conversion and a merge; the second compares a branch with its upstream in a work clone of a bare
// remote, including a diverged remote and a branch without an upstream.
std::vector<Json> parse_commit_texts(const Json& texts) {
  std::vector<Json> records;
  for (const auto& text : texts) {
    EXPECT_TRUE(text.is_string()) << text;
    records.push_back(Json::parse(text.get<std::string>()));
  }
  return records;
}

TEST(GitHistory, ListsCommitsNewestFirstWithTrimmedMessagesAndUtcTimes) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();

  // Without commits the command itself fails, instead of answering with a code in its reply text.
  auto empty = test.call("get_commit_history", repo_args(repo));
  EXPECT_FALSE(empty.ok);
  EXPECT_FALSE(empty.error.empty());

  git.commit_files(repo, {{"a.txt", "a\n"}}, "first");
  git.write(repo / "b.txt", "b\n");
  git.git(repo, {"add", "b.txt"});
  // Verbatim cleanup keeps the outer spaces and blank lines in the stored commit, so any trimming
  // seen below was done by the command. The extra variables give this commit its own author and
  // committer date.
  git.git(repo, {"commit", "-q", "--cleanup=verbatim", "-m", "  subject\n\nbody line\n\n"},
          {"GIT_AUTHOR_NAME=Zo\xC3\xAB", "GIT_COMMITTER_DATE=2024-03-02T04:00:00 +0530"});

  Json history = call_text(test, "get_commit_history", repo_args(repo));
  ASSERT_EQ(history.size(), 1u);
  auto records = parse_commit_texts(history["commit_logs"]);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["commit_id"], git.head_id(repo));
  EXPECT_EQ(records[0]["commit_message"], "subject\n\nbody line");
  EXPECT_EQ(records[0]["commit_author"], "Zo\xC3\xAB");
  // 04:00 at +05:30 is 22:30 UTC on the day before. The author date is still 10:00 UTC, so this
  // also shows that the committer time is reported.
  EXPECT_EQ(records[0]["commit_time"], "2024-03-01 22:30:00 UTC");
  EXPECT_EQ(records[1]["commit_message"], "first");
  EXPECT_EQ(records[1]["commit_time"], "2024-03-01 10:00:00 UTC");
  std::vector<std::string> keys;
  for (auto& [key, value] : records[1].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"commit_id", "commit_message", "commit_author", "commit_time"}));

  // A merge commit appears once.
  git.git(repo, {"checkout", "-q", "-b", "side", "HEAD~1"});
  git.commit_files(repo, {{"c.txt", "c\n"}}, "side work");
  git.git(repo, {"checkout", "-q", "main"});
  // The later committer date makes the merge the newest commit; the side commit carries the
  // fixture's fixed date.
  git.git(repo, {"merge", "-q", "--no-ff", "-m", "merge side", "side"},
          {"GIT_COMMITTER_DATE=2024-03-05T10:00:00 +0000"});
  records = parse_commit_texts(call_text(test, "get_commit_history", repo_args(repo))["commit_logs"]);
  // The four are "first", the verbatim commit, "side work" and the merge; "first" is reachable
  // through both parents but counts once.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]["commit_message"], "merge side");
}

TEST(GitHistory, OutgoingCommitsAgainstABareRemote) {
  GitFixture git;
  TestApp test;
  fs::path bare = git.path("remote.git");
  git.git(git.path(""), {"init", "-q", "--bare", "-b", "main", bare.string()});
  fs::path repo = git.path("work");
  git.git(git.path(""), {"clone", "-q", bare.string(), repo.string()});
  git.commit_files(repo, {{"a.txt", "a\n"}}, "shared");
  git.git(repo, {"push", "-q", "-u", "origin", "main"});

  Json up_to_date = call_text(test, "get_outgoing_commits", repo_args(repo, {{"branchName", "main"}}));
  EXPECT_EQ(up_to_date, (Json{{"code", 0}, {"message", "success"}, {"data", Json::array()}}));

  // Two commits ahead; one commit only on the remote is not listed.
  fs::path other = git.path("other");
  git.git(git.path(""), {"clone", "-q", bare.string(), other.string()});
  git.commit_files(other, {{"remote.txt", "r\n"}}, "remote only");
  git.git(other, {"push", "-q", "origin", "main"});
  // The fetch brings "remote only" into origin/main, so the two sides diverge once the local
  // commits follow.
  git.git(repo, {"fetch", "-q"});
  git.commit_files(repo, {{"b.txt", "b\n"}}, "local one");
  git.commit_files(repo, {{"c.txt", "c\n"}}, "local two");
  // A tag that shares the branch's short name must not change the range.
  git.git(repo, {"tag", "main", "HEAD~2"});

  // The tag sits on "shared", which the upstream already contains, so reading "main" as the tag
  // would give an empty list.
  Json ahead = call_text(test, "get_outgoing_commits", repo_args(repo, {{"branchName", "main"}}));
  ASSERT_EQ(ahead["code"], 0) << ahead;
  // Both local commits have the same fixed date, so they are compared as a set and not by order.
  std::set<std::string> messages;
  for (const auto& record : parse_commit_texts(ahead["data"])) messages.insert(record["commit_message"]);
  EXPECT_EQ(messages, (std::set<std::string>{"local one", "local two"}));

  // The full reference name is needed because plain "main" now also names the tag.
  git.git(repo, {"branch", "loner", "refs/heads/main"});
  EXPECT_EQ(test.call("get_outgoing_commits", repo_args(repo, {{"branchName", "loner"}})).value,
            R"({"code":1,"message":"Remote upstream branch not found"})");
  Json unknown = call_text(test, "get_outgoing_commits", repo_args(repo, {{"branchName", "nope"}}));
  EXPECT_EQ(unknown["code"], 1);
  // An unknown branch shares code 1 with a missing upstream, so only the message tells them apart.
  EXPECT_NE(unknown["message"], "Remote upstream branch not found");
  Json nul = call_text(test, "get_outgoing_commits", repo_args(repo, {{"branchName", std::string("ma\0in", 5)}}));
  EXPECT_EQ(nul,
            (Json{{"code", -1}, {"message", "data contained a nul byte that could not be represented as a string"}}));
}

}  // namespace
}  // namespace kestrafin::testing
