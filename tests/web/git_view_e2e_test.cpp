// The git view in the real program under Xvfb, driven over WebDriver, on real repositories
// made with the git program and a bare remote reached by its path: edit, stage, commit and
// push; a pull that conflicts, aborted and then resolved; a branch switch that keeps a local
// edit; credentials stored from the form. Screenshots of the changes view with a diff, the
// history and the conflict view are written into the build folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e_support.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::run_process;
using namespace std::chrono_literals;

constexpr const char* kProjectId = "p-git";

// The git program on PATH.
std::string git_program() {
  std::stringstream folders(getenv("PATH") ? getenv("PATH") : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((fs::path(folder) / "git").c_str(), X_OK) == 0) return (fs::path(folder) / "git");
  }
  return "/usr/bin/git";
}

// Runs git in `dir` without the system's or the user's configuration; fails the test on error.
std::string git(const fs::path& dir, const std::vector<std::string>& args) {
  static const std::string program = git_program();
  std::vector<std::string> argv = {program, "-C", dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = run_process(argv, "", {"GIT_CONFIG_NOSYSTEM=1", "GIT_TERMINAL_PROMPT=0"});
  EXPECT_EQ(result.exit_status, 0) << "git " << args.front() << ": " << result.standard_error;
  std::string out = result.standard_output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void identify(const fs::path& clone, const std::string& name) {
  git(clone, {"config", "user.name", name});
  git(clone, {"config", "user.email", name + "@example.test"});
}

// Every address of the program's configuration points at a server on 127.0.0.1 that knows
// nothing, so no request leaves the machine.
class GitView : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    set_up_signed_in_program("web-git-webdriver.log");
  }
  static void TearDownTestSuite() { tear_down_program(); }

  // A bare remote with main holding a.txt and b.txt, the project's working copy cloned from it,
  // and a second clone standing for a colleague.
  void SetUp() override {
    root = std::make_unique<TempDir>();
    remote = root->path() / "remote.git";
    project = root->path() / "shop";
    colleague = root->path() / "colleague";
    fs::create_directories(remote);
    git(remote, {"init", "-q", "--bare", "-b", "main"});
    git(root->path(), {"clone", "-q", remote.string(), colleague.string()});
    identify(colleague, "Col League");
    git(colleague, {"checkout", "-q", "-b", "main"});
    write_file(colleague / "a.txt", "one\ntwo\nthree\n");
    write_file(colleague / "b.txt", "bee\n");
    git(colleague, {"add", "."});
    git(colleague, {"commit", "-q", "-m", "Start"});
    git(colleague, {"push", "-q", "origin", "main"});
    git(root->path(), {"clone", "-q", remote.string(), project.string()});
    identify(project, "Ann Tester");

    write_user_preferences(project, kProjectId);
  }

  // Starts the program, signs in and opens the git view of the project.
  static void open_git_view() {
    ASSERT_NO_FATAL_FAILURE(start_signed_in(".activity button[data-section=git]"));
    click(".activity button[data-section=git]");
    ASSERT_TRUE(shows("[data-git=ready]"));
  }

  // Clicks the enabled button whose text is `text`, inside `scope`.
  static void press_button(const std::string& text, const std::string& scope = ".git-view") {
    EndToEnd::press_button(text, scope + " button");
  }

  static std::string notice() {
    auto text = text_of(".git-notice");
    return text.is_string() ? text.get<std::string>() : "";
  }

  static bool notice_is(const std::string& text) { return reads(".git-notice span", text, 60s); }

  std::unique_ptr<TempDir> root;
  fs::path remote, project, colleague;
};

TEST_F(GitView, EditStageCommitAndPushReachTheRemote) {
  ASSERT_NO_FATAL_FAILURE(open_git_view());
  EXPECT_EQ(text_of(".git-branch"), "main");
  write_file(project / "a.txt", "one\ntwo changed\nthree\n");
  write_file(project / "docs" / "new.txt", "fresh\n");
  // The frame's watch of the working copy brings the edit in without a refresh.
  ASSERT_TRUE(shows("[data-side=unstaged] li[data-path='a.txt'][data-kind=modified]", 30s));
  ASSERT_TRUE(shows("[data-side=unstaged] li[data-path='docs/new.txt'][data-kind=untracked]"));

  click("[data-side=unstaged] li[data-path='a.txt'] .git-file");
  ASSERT_TRUE(shows(".git-diff .cm-mergeView"));
  EXPECT_TRUE(waits_for("some_text", Json::array({".cm-merge-b .cm-line", "two changed"}), 10s));
  screenshot("web-git-changes.png");
  press_button("Inline", ".git-diff-panel");
  ASSERT_TRUE(shows(".git-diff[data-layout=inline] .cm-deletedChunk"));

  click("[aria-label='Stage a.txt']");
  ASSERT_TRUE(shows("[data-side=staged] li[data-path='a.txt']"));
  EXPECT_EQ(git(project, {"diff", "--cached", "--name-only"}), "a.txt");
  fill("textarea[aria-label='Commit message']", "Change the second line");
  press_button("Commit 1 staged");
  ASSERT_TRUE(notice_is("Success")) << notice();
  EXPECT_EQ(git(project, {"log", "-1", "--format=%s %an"}), "Change the second line Ann Tester");
  EXPECT_EQ(git(project, {"status", "--porcelain", "--untracked-files=all"}), "?? docs/new.txt")
      << "the untracked file stays unstaged";

  press_button("Push");
  ASSERT_TRUE(notice_is("Push Complete")) << notice();
  EXPECT_EQ(git(remote, {"log", "-1", "--format=%s", "main"}), "Change the second line");

  click("[data-tab=history]");
  ASSERT_TRUE(waits_for("count_is", Json::array({".git-history tbody tr", 2}), 20s));
  EXPECT_EQ(text_of(".git-history tbody tr td:nth-child(2)"), "Change the second line");
  screenshot("web-git-history.png");
}

TEST_F(GitView, AConflictingPullIsAbortedExactlyThenResolvedIntoAMergeCommit) {
  write_file(colleague / "a.txt", "one\ntheirs\nthree\n");
  git(colleague, {"commit", "-q", "-am", "Theirs"});
  git(colleague, {"push", "-q", "origin", "main"});
  write_file(project / "a.txt", "one\nours\nthree\n");
  git(project, {"commit", "-q", "-am", "Ours"});
  // Work the pull must not touch: an untracked file and an edit of another file.
  write_file(project / "notes.txt", "keep me\n");
  write_file(project / "b.txt", "bee edited\n");
  const std::string before_status = git(project, {"status", "--porcelain"});
  const std::string before_head = git(project, {"rev-parse", "HEAD"});

  ASSERT_NO_FATAL_FAILURE(open_git_view());
  press_button("Pull");
  ASSERT_TRUE(shows("[data-view=conflicts] li[data-path='a.txt'][data-resolved=false]", 60s)) << notice();
  EXPECT_EQ(notice(), "Conflicts found×");
  click("[data-view=conflicts] li[data-path='a.txt'] .git-file");
  ASSERT_TRUE(shows(".git-conflict-editor .cm-content"));
  screenshot("web-git-conflict.png");

  press_button("Abort merge", "[data-view=conflicts]");
  press_button("Abort merge", ".git-abort-dialog");
  ASSERT_TRUE(notice_is("Abort Success")) << notice();
  EXPECT_EQ(git(project, {"status", "--porcelain"}), before_status);
  EXPECT_EQ(git(project, {"rev-parse", "HEAD"}), before_head);
  EXPECT_EQ(read_file(project / "a.txt"), "one\nours\nthree\n");
  EXPECT_EQ(read_file(project / "b.txt"), "bee edited\n");
  EXPECT_EQ(read_file(project / "notes.txt"), "keep me\n");
  EXPECT_FALSE(fs::exists(project / ".git" / "MERGE_HEAD"));

  press_button("Pull");
  ASSERT_TRUE(shows("[data-view=conflicts] li[data-path='a.txt']", 60s)) << notice();
  click("[data-view=conflicts] li[data-path='a.txt'] .git-file");
  ASSERT_TRUE(shows(".git-conflict-editor .cm-content"));
  press_button("Take theirs", ".git-conflict-editor");
  press_button("Mark as resolved", ".git-conflict-editor");
  ASSERT_TRUE(shows("[data-view=conflicts] li[data-path='a.txt'][data-resolved=true]", 30s)) << notice();
  EXPECT_EQ(read_file(project / "a.txt"), "one\ntheirs\nthree\n");
  press_button("Continue merge", "[data-view=conflicts]");
  ASSERT_TRUE(notice_is("All Conflicts are resolved in the file")) << notice();
  auto parents = git(project, {"rev-list", "--parents", "-n", "1", "HEAD"});
  EXPECT_EQ(std::count(parents.begin(), parents.end(), ' '), 2) << "a merge commit has two parents: " << parents;
  EXPECT_EQ(git(project, {"log", "-1", "--format=%s"}), "Merge remote-tracking branch 'origin/main' into main");
  EXPECT_EQ(read_file(project / "b.txt"), "bee edited\n");
  EXPECT_EQ(read_file(project / "notes.txt"), "keep me\n");
}

TEST_F(GitView, CheckoutOfAnotherBranchKeepsALocalEdit) {
  ASSERT_NO_FATAL_FAILURE(open_git_view());
  click("[data-tab=branches]");
  fill("input[aria-label='New branch name']", "feature");
  press_button("Create");
  ASSERT_TRUE(notice_is("Branch created successfully")) << notice();
  ASSERT_TRUE(shows("[aria-label='Local branches'] li[data-branch=feature]"));
  write_file(project / "b.txt", "bee, edited before the switch\n");
  click("[aria-label='Local branches'] li[data-branch=feature] button");
  ASSERT_TRUE(notice_is("Successfully Checked out")) << notice();
  EXPECT_EQ(git(project, {"rev-parse", "--abbrev-ref", "HEAD"}), "feature");
  EXPECT_EQ(read_file(project / "b.txt"), "bee, edited before the switch\n");
  EXPECT_TRUE(reads(".git-branch", "feature"));
}

TEST_F(GitView, CredentialsAreStoredPrivatelyAndNeverShown) {
  const std::string secret = "s3cret-Pass!";
  ASSERT_NO_FATAL_FAILURE(open_git_view());
  click("[data-tab=credentials]");
  fill(".git-credentials input[name=username]", "ann");
  fill(".git-credentials input[name=password]", secret);
  press_button("Save", ".git-credentials form");
  ASSERT_TRUE(notice_is("Git Credentials added Successfully")) << notice();
  ASSERT_TRUE(waits_for("text_includes",
                        Json::array({"[aria-label='Stored credentials']", "User name and password (ann)"}), 10s));

  auto file = home->path() / "data" / "com.kestrafin.desktop" / (std::string(kProjectId) + "__gitconfig.json");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto stored = read_file(file);
  EXPECT_EQ(stored.find(secret), std::string::npos) << stored;
  EXPECT_EQ(Json::parse(stored).value("username", ""), "ann");
  // The form forgets what was typed once it is stored.
  ASSERT_TRUE(waits_for("value_is", Json::array({".git-credentials input[name=password]", ""}), 10s));
  auto page = run("page_html").get<std::string>();
  EXPECT_EQ(page.find(secret), std::string::npos) << "the page holds no stored secret";
  EXPECT_EQ(page.find(Json::parse(stored).value("password", "?")), std::string::npos);
}

}  // namespace
}  // namespace kestrafin::web::testing
