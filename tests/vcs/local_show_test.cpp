// File versions at HEAD, in the index and in the working tree.

#include <gtest/gtest.h>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

// Each test runs against its own new repository and app. Requests go through the git_show call and
// come back as JSON, so the tests pin the shape of the reply as well as the file text.
class GitShow : public ::testing::Test {
 protected:
  Json show(const std::string& path, const std::string& option) {
    return call_text(test, "git_show", repo_args(repo, {{"filePath", path}, {"option", option}}));
  }
  // The text of a successful reply, or a marker with the reply when it failed.
  std::string content(const std::string& path, const std::string& option) {
    Json reply = show(path, option);
    // A failed reply has no usable text, and converting a missing value to a string would throw.
    // The marker matches no expected content, so the comparison fails and prints the whole reply.
    if (reply["code"] != 0) return "<failed: " + reply.dump() + ">";
    return reply["data"]["fileContent"];
  }

  GitFixture git;
  TestApp test;
  // Built from git, so git has to stay declared above it: members are initialised in declaration
  // order.
  fs::path repo = git.init();
};

TEST_F(GitShow, ReadsEachVersionOfAFile) {
  EXPECT_EQ(content("a.txt", "H"), "");  // no commits yet
  git.commit_files(repo, {{"src/a.txt", "committed\n"}, {"gone.txt", "g\n"}, {"crlf.txt", "one\ntwo\n"}});
  // The order of the next steps gives src/a.txt three different versions: "committed" in HEAD,
  // "staged" in the index and "working" on disk. Writing again before the add would make index and
  // disk equal.
  git.write(repo / "src" / "a.txt", "staged\n");
  git.git(repo, {"add", "src/a.txt"});
  git.write(repo / "src" / "a.txt", "working \xC3\xA9\n");
  git.write(repo / "staged_new.txt", "new\n");
  git.git(repo, {"add", "staged_new.txt"});
  git.write(repo / "untracked.txt", "u\n");
  fs::remove(repo / "gone.txt");
  // CRLF goes to disk alone while the commit holds LF, so a W read that converted line endings
  // would fail its case.
  git.write(repo / "crlf.txt", "one\r\ntwo\r\n");

  const std::string full = (repo / "src" / "a.txt").string();
  struct Case {
    std::string path, option, expected;
  };
  const Case cases[] = {
      {"src/a.txt", "H", "committed\n"},
      {"src\\a.txt", "H", "committed\n"},
      {"src/a.txt", "I", "staged\n"},
      {"src\\a.txt", "I", "staged\n"},
      {full, "W", "working \xC3\xA9\n"},
      {"staged_new.txt", "H", ""},
      {"staged_new.txt", "I", "new\n"},
      {"untracked.txt", "H", ""},
      {"untracked.txt", "I", ""},
      {(repo / "untracked.txt").string(), "W", "u\n"},
      {(repo / "gone.txt").string(), "W", ""},
      {"crlf.txt", "H", "one\ntwo\n"},
      {(repo / "crlf.txt").string(), "W", "one\r\ntwo\r\n"},
      {"", "H", ""},
      {"./src/a.txt", "H", ""},
      {"../repo/src/a.txt", "I", ""},
      {"/src/a.txt", "H", ""},
      {"C:/src/a.txt", "I", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(content(c.path, c.option), c.expected) << c.path << " " << c.option;

  Json reply = show("src/a.txt", "H");
  // The keys are compared in the order the reply yields them, so a change of order fails too.
  std::vector<std::string> keys;
  for (auto& [key, value] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "message", "data"}));
  EXPECT_EQ(reply["message"], "success");

  for (const std::string option : {"h", "HW", "", "X"})
    EXPECT_EQ(show("src/a.txt", option), (Json{{"code", -1}, {"message", "unknown error"}})) << option;
  // Both the folder and the option "Q" are bad here. The message is about the folder, so opening
  // the repository comes before judging the option.
  Json not_a_repo =
      call_text(test, "git_show", {{"repoPath", git.path("none").string()}, {"filePath", "a"}, {"option", "Q"}});
  EXPECT_TRUE(not_a_repo["message"].get<std::string>().starts_with("failed to init: ")) << not_a_repo;
}

TEST_F(GitShow, FoldersBinaryFilesAndConflictsAreNotText) {
  // The length 6 is explicit because the bytes end in a NUL, at which a plain C string would stop
  // after 5.
  git.commit_files(repo, {{"dir/x.txt", "x\n"}, {"image.bin", std::string("\x89PNG\xFF\x00", 6)}});
  Json folder = show("dir", "H");
  EXPECT_GT(folder["code"].get<int>(), 0) << folder;
  EXPECT_FALSE(folder.contains("data"));
  Json folder_on_disk = show((repo / "dir").string(), "W");
  EXPECT_EQ(folder_on_disk, (Json{{"code", -1}, {"message", "Is a directory"}}));
  for (const auto& [path, option] : std::vector<std::pair<std::string, std::string>>{
           {"image.bin", "H"}, {"image.bin", "I"}, {(repo / "image.bin").string(), "W"}})
    EXPECT_EQ(show(path, option), (Json{{"code", -1}, {"message", "File content is not valid UTF-8"}})) << option;

  git.git(repo, {"checkout", "-q", "-b", "other"});
  git.commit_files(repo, {{"dir/x.txt", "theirs\n"}});
  git.git(repo, {"checkout", "-q", "main"});
  git.commit_files(repo, {{"dir/x.txt", "ours\n"}});
  git.run_git(repo, {"merge", "other"});
  // A conflicted path has no plain index entry, just one per side of the merge, so the index
  // version is empty while HEAD still has "ours".
  EXPECT_EQ(content("dir/x.txt", "I"), "");
  EXPECT_EQ(content("dir/x.txt", "H"), "ours\n");
}

TEST_F(GitShow, WorkingTreeReadsStayInsideTheWorkingCopy) {
  git.commit_files(repo, {{"a.txt", "a\n"}});
  fs::path secret = git.path("secret.txt");
  git.write(secret, "outside\n");
  fs::create_symlink(secret, repo / "link.txt");
  fs::create_directory_symlink(git.path(""), repo / "up");

  // Four ways out of the working copy: a direct path, a link to a file, a link to a folder above,
  // and "..".
  for (const std::string& path : {secret.string(), (repo / "link.txt").string(), (repo / "up" / "secret.txt").string(),
                                  (repo / ".." / "secret.txt").string()}) {
    Json reply = show(path, "W");
    EXPECT_EQ(reply["code"], -1) << path;
    EXPECT_FALSE(reply.contains("data")) << path;
  }
  fs::path inner = repo / "inner_link.txt";
  // A link whose target lies inside is still read, so what counts is where the path leads, not
  // that it is a link.
  fs::create_symlink(repo / "a.txt", inner);
  EXPECT_EQ(content(inner.string(), "W"), "a\n");
}

}  // namespace
}  // namespace kestrafin::testing
