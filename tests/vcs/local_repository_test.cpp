// Repository discovery, current branch, status lists and branch lists on real repositories.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Checks the read-only commands find_git_repo, find_current_branch, get_repo_status and
// get_repo_branches against repositories put into known states with the git program. The early
// tests pin exact replies for the different HEAD states and the number given to each kind of
// change. The random test then derives the same numbers from git's porcelain output and compares
// the two for many files at once. Failures take two forms, a failed call or a successful call
// whose reply holds a negative code, and the tests keep them apart.
TEST(GitInspect, FindGitRepoSearchesUpwardAndAnswersEmptyOutside) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  fs::create_directories(repo / "pages" / "deep");
  auto inside = test.call("find_git_repo", {{"projPath", (repo / "pages" / "deep").string()}});
  ASSERT_TRUE(inside.ok);
  // The answer is the .git folder with symbolic links resolved and a trailing slash; appending an
  // empty component adds that slash to the expected path.
  EXPECT_EQ(fs::path(inside.value.get<std::string>()), fs::canonical(repo / ".git") / "");

  fs::create_directories(git.path("plain"));
  // A folder that does not exist gets the same successful answer as a plain folder outside a
  // repository.
  for (const std::string& outside : {git.path("plain").string(), std::string("/nonexistent/x")}) {
    auto result = test.call("find_git_repo", {{"projPath", outside}});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value, "");
  }
  // A path with a NUL is refused, not cut.
  auto cut = test.call("find_git_repo", {{"projPath", std::string("a\0b", 3)}});
  EXPECT_EQ(cut.error, "invalid args `projPath` for command `find_git_repo`: the path holds a NUL character");

  // The answer opens the repository for every other command.
  Json branch = call_text(test, "find_current_branch", repo_args(inside.value.get<std::string>()));
  EXPECT_EQ(branch["code"], 0);
}

TEST(GitInspect, CurrentBranchAnswersEachHeadState) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init("repo");

  // Unborn HEAD: "master" whatever the branch is called.
  git.git(repo, {"symbolic-ref", "HEAD", "refs/heads/trunk"});
  // HEAD names trunk, but that branch has no commit yet, and the reply does not use its name.
  auto unborn = test.call("find_current_branch", repo_args(repo));
  ASSERT_TRUE(unborn.ok);
  EXPECT_EQ(unborn.value,
            R"({"code":0,"message":"Current Branch Found","data":{"branch":"master","hasUpstream":false}})");

  // HEAD must name main again before the commit, because the first commit creates whichever branch
  // HEAD points at.
  git.git(repo, {"symbolic-ref", "HEAD", "refs/heads/main"});
  git.commit_files(repo, {{"a.txt", "a\n"}});
  EXPECT_EQ(test.call("find_current_branch", repo_args(repo)).value,
            R"({"code":0,"message":"Current Branch FOund","data":{"branch":"main","hasUpstream":false}})");

  // Upstream through a clone of a bare remote.
  fs::path bare = git.path("remote.git");
  git.git(git.path(""), {"clone", "-q", "--bare", repo.string(), bare.string()});
  fs::path clone = git.path("clone");
  // Cloning sets up both halves of an upstream: the branch configuration and the reference
  // origin/main.
  git.git(git.path(""), {"clone", "-q", bare.string(), clone.string()});
  Json tracked = call_text(test, "find_current_branch", repo_args(clone));
  EXPECT_EQ(tracked["data"], (Json{{"branch", "main"}, {"hasUpstream", true}}));

  // Upstream configured but its remote-tracking reference missing.
  git.git(clone, {"update-ref", "-d", "refs/remotes/origin/main"});
  // The configuration still names the upstream, so hasUpstream depends on the reference existing
  // too.
  EXPECT_EQ(call_text(test, "find_current_branch", repo_args(clone))["data"]["hasUpstream"], false);

  git.git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(test.call("find_current_branch", repo_args(repo)).value,
            R"({"code":-1,"message":"Unable to retrieve branch"})");

  fs::create_directories(git.path("plain"));
  Json missing = call_text(test, "find_current_branch", repo_args(git.path("plain")));
  EXPECT_EQ(missing["code"], -1);
  // Only code and message are present; a failed reply carries no data field.
  EXPECT_EQ(missing.size(), 2u);
  // The start and the end of the message are checked separately, which leaves the text between
  // them free.
  EXPECT_TRUE(missing["message"].get<std::string>().starts_with("failed to init: could not find repository"))
      << missing;
  EXPECT_TRUE(missing["message"].get<std::string>().ends_with("; class=Repository (6); code=NotFound (-3)")) << missing;
}

TEST(GitInspect, StatusNumbersForEachKindOfChange) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  git.commit_files(repo, {{"staged_then_edited.txt", "1\n"}, {"conflict.txt", "base\n"}, {"gone.txt", "x\n"}});
  EXPECT_EQ(test.call("get_repo_status", repo_args(repo)).value, "[]");

  git.git(repo, {"checkout", "-q", "-b", "other"});
  git.commit_files(repo, {{"conflict.txt", "theirs\n"}});
  git.git(repo, {"checkout", "-q", "main"});
  git.commit_files(repo, {{"conflict.txt", "ours\n"}});
  // The merge exits with an error here, which git.git() would report as a test failure.
  git.run_git(repo, {"merge", "other"});  // stops on the conflict

  // Staging "2" and then writing "3" leaves the file changed in the index and again in the working
  // tree, so it must carry two numbers, 2 and 9.
  git.write(repo / "staged_then_edited.txt", "2\n");
  git.git(repo, {"add", "staged_then_edited.txt"});
  git.write(repo / "staged_then_edited.txt", "3\n");
  git.write(repo / "new_staged.txt", "n\n");
  git.git(repo, {"add", "new_staged.txt"});
  git.write(repo / "untracked.txt", "u\n");
  git.write(repo / "folder" / "one.txt", "1\n");
  git.write(repo / "folder" / "sub" / "two.txt", "2\n");
  // Removing the file directly leaves its index entry, so this is an unstaged deletion, number 10,
  // and not a staged one.
  fs::remove(repo / "gone.txt");
  // .gitignore is itself untracked and must be listed, while ignored.log matches its pattern and
  // must be absent.
  git.write(repo / ".gitignore", "*.log\n");
  git.write(repo / "ignored.log", "i\n");

  Json list = call_text(test, "get_repo_status", repo_args(repo));
  // Each element is an object with one key, the path, holding its numbers. Collecting them by path
  // makes the comparison independent of list order.
  std::map<std::string, Json> by_path;
  for (const auto& element : list) {
    ASSERT_EQ(element.size(), 1u);
    by_path[element.begin().key()] = element.begin().value();
  }
  // 1 and 2 are a staged new file and a staged change, 8 is untracked, 9 and 10 are an unstaged
  // change and deletion, and 16 is a conflict. Files in the new folder appear one by one, not as
  // "folder/".
  const std::map<std::string, Json> expected = {
      {"staged_then_edited.txt", {2, 9}}, {"new_staged.txt", {1}}, {"untracked.txt", {8}}, {"folder/one.txt", {8}},
      {"folder/sub/two.txt", {8}},        {"conflict.txt", {16}},  {"gone.txt", {10}},     {".gitignore", {8}},
  };
  EXPECT_EQ(by_path, expected) << list;

  // Here a missing repository fails the call itself, unlike find_current_branch, which succeeds
  // and replies with -1.
  auto missing = test.call("get_repo_status", repo_args(git.path("nothing")));
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.starts_with("failed to init: ")) << missing.error;
}

// The status list names the same paths in the same states as git's own porcelain output.
TEST(GitInspect, StatusAgreesWithGitPorcelainOnRandomEdits) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  // A fixed seed with plain remainders gives the same edits on every run and platform; the
  // standard's distributions may differ between libraries.
  std::mt19937 random(20240301);
  std::vector<std::string> files;
  for (int i = 0; i < 60; ++i) {
    // Every third file goes into one of four folders: 9 becomes "dir1/f9.txt", while 4 is just
    // "f4.txt".
    std::string name =
        (i % 3 == 0 ? "dir" + std::to_string(i % 4) + "/" : std::string()) + "f" + std::to_string(i) + ".txt";
    files.push_back(name);
    git.write(repo / name, "line " + std::to_string(i) + "\n");
  }
  git.git(repo, {"add", "-A"});
  git.git(repo, {"commit", "-q", "-m", "base"});

  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path file = repo / files[i];
    // In porcelain letters the cases give " M", "M ", "MM", " D" and "D " in turn; the default
    // leaves the file unchanged and so unlisted.
    switch (random() % 6) {
      case 0:
        git.write(file, "edited\n");
        break;
      case 1:
        git.write(file, "staged\n");
        git.git(repo, {"add", files[i]});
        break;
      case 2:
        git.write(file, "staged\n");
        git.git(repo, {"add", files[i]});
        git.write(file, "again\n");
        break;
      case 3:
        fs::remove(file);
        break;
      case 4:
        git.git(repo, {"rm", "-q", files[i]});
        break;
      default:
        break;
    }
    // This second draw happens for each file, whatever the first one chose. Adding or removing a
    // draw shifts all later choices. The new file sits in its own new folder, so the listing has
    // to look inside untracked folders.
    if (random() % 5 == 0) git.write(repo / ("new" + std::to_string(i)) / "n.txt", "n\n");
  }

  // Flags by porcelain letter, in the order the status numbers use.
  const auto expected_numbers = [](char index, char worktree) {
    std::set<int> numbers;
    // Untracked files show "?" in both columns, so the first one settles it.
    if (index == '?') return std::set<int>{8};
    if (index == 'A') numbers.insert(1);
    if (index == 'M') numbers.insert(2);
    if (index == 'D') numbers.insert(3);
    if (worktree == 'M') numbers.insert(9);
    if (worktree == 'D') numbers.insert(10);
    return numbers;
  };
  std::map<std::string, std::set<int>> expected;
  // The options matter: all untracked files are named singly, and a deletion is never paired with
  // an addition into a rename, which would put two paths on one line.
  std::istringstream porcelain(git.git(repo, {"status", "--porcelain=v1", "--untracked-files=all", "--no-renames"}));
  // A line is two letters, a space and the path from position 3: "MM dir1/f9.txt" gives the key
  // "dir1/f9.txt" with the numbers 2 and 9.
  for (std::string line; std::getline(porcelain, line);) expected[line.substr(3)] = expected_numbers(line[0], line[1]);

  std::map<std::string, std::set<int>> actual;
  // Reading the numbers into a set drops their order, so only which flags are present is compared.
  for (const auto& element : call_text(test, "get_repo_status", repo_args(repo)))
    actual[element.begin().key()] = element.begin().value().get<std::set<int>>();
  EXPECT_EQ(actual, expected);
  // Two empty or nearly empty maps would also be equal; this makes sure that the edits produced a
  // real comparison.
  EXPECT_GT(actual.size(), 20u);
}

TEST(GitInspect, BranchListsSeparateLocalAndRemote) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  git.commit_files(repo, {{"a.txt", "a\n"}});
  EXPECT_EQ(test.call("get_repo_branches", repo_args(repo)).value,
            R"({"local_branches":["main"],"remote_branches":[]})");

  git.git(repo, {"branch", "feature/x"});
  fs::path clone = git.path("clone");
  // The clone gets a local main only, so feature/x must show up solely as origin/feature/x, and
  // local-only solely on the local side.
  git.git(git.path(""), {"clone", "-q", repo.string(), clone.string()});
  git.git(clone, {"branch", "local-only"});
  Json lists = call_text(test, "get_repo_branches", repo_args(clone));
  std::set<std::string> local(lists["local_branches"].begin(), lists["local_branches"].end());
  std::set<std::string> remote(lists["remote_branches"].begin(), lists["remote_branches"].end());
  EXPECT_EQ(local, (std::set<std::string>{"main", "local-only"}));
  // Only inclusion is checked on the remote side, because a clone also creates an origin/HEAD
  // reference that the list may hold.
  EXPECT_TRUE(remote.count("origin/main") && remote.count("origin/feature/x")) << lists;
  // The order of the two keys is part of the reply, so local_branches must come first.
  EXPECT_EQ(lists.begin().key(), "local_branches");

  auto missing = test.call("get_repo_branches", repo_args(git.path("nothing")));
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.starts_with("failed to init: ")) << missing.error;
}

}  // namespace
}  // namespace kestrafin::testing
