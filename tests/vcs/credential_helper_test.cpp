// The user's git credential helpers: their three forms, the request they receive, the order
// of the configuration scopes, skipped failures and the time-out.

#include "vcs/credential_helper.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* address = "https://localhost:4443/team/project.git";

class CredentialHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = git.init("repo");
    vcs::ensure_libgit2();
    ASSERT_EQ(git_repository_open(vcs::out(handle), repo.c_str()), 0);
  }

  void set_helpers(const std::string& key, const std::vector<std::string>& values) {
    git.run_git(repo, {"config", "--unset-all", key});
    for (const auto& value : values) git.git(repo, {"config", "--add", key, value});
  }

  std::optional<vcs::HelperAnswer> ask(const std::string& remote = address, std::chrono::milliseconds timeout = 10s) {
    int config_error = 0;
    auto answer = vcs::ask_credential_helpers(handle.get(), remote, timeout, config_error);
    EXPECT_EQ(config_error, 0);
    return answer;
  }

  fs::path file(const std::string& name) { return git.path(name); }

  GitFixture git;
  fs::path repo;
  vcs::Repository handle;
};

TEST_F(CredentialHelpers, EachFormAnswersAndGetsTheRequestOnItsInput) {
  EXPECT_FALSE(ask().has_value());  // nothing configured: the next credential step applies

  const fs::path script = file("helper.sh");
  GitFixture::write(script, "#!/bin/sh\necho \"$1\" > " + file("script-args").string() + "\ncat > " +
                                file("script-input").string() +
                                "\necho username=script-user\necho password=script-pw\n");
  ::chmod(script.c_str(), 0755);
  const fs::path store = file("store");
  GitFixture::write(store, "https://store-user:store-pw@localhost:4443\n");

  // clang-format off
  struct Case {
    std::string value;
    std::string user, password;
  } cases[] = {
      {"!f() { cat > " + file("shell-input").string() + "; printf 'username=shell-user\\npassword=shell-pw\\n'; }; f", "shell-user", "shell-pw"},
      {script.string(), "script-user", "script-pw"},
      {"store --file=" + store.string(), "store-user", "store-pw"},
  };
  // clang-format on
  for (const auto& c : cases) {
    set_helpers("credential.helper", {c.value});
    const auto answer = ask();
    ASSERT_TRUE(answer.has_value()) << c.value;
    EXPECT_EQ(answer->username, c.user) << c.value;
    EXPECT_EQ(answer->password, c.password) << c.value;
  }
  const std::string request = "protocol=https\nhost=localhost:4443\n";
  EXPECT_EQ(GitFixture::read(file("shell-input")), request);
  EXPECT_EQ(GitFixture::read(file("script-input")), request);
  EXPECT_EQ(GitFixture::read(file("script-args")), "get\n");

  // The path and a configured user name travel when the configuration asks for them, and
  // the configured user name stands unless a helper is asked for it.
  git.git(repo, {"config", "credential.useHttpPath", "true"});
  git.git(repo, {"config", "credential.username", "configured"});
  set_helpers("credential.helper", {cases[0].value});
  const auto answer = ask();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->username, "configured");
  EXPECT_EQ(answer->password, "shell-pw");
  EXPECT_EQ(GitFixture::read(file("shell-input")), request + "path=team/project.git\nusername=configured\n");
}

TEST_F(CredentialHelpers, ScopesInOrderFirstValueWinsFailuresSkippedAndAskingStopsWhenComplete) {
  const fs::path marker = file("late-helper-ran");
  set_helpers(std::string("credential.") + address + ".helper",
              {"!f() { echo username=failing; echo password=failing; exit 1; }; f", "/nonexistent/credential-helper"});
  set_helpers("credential.https://localhost:4443.helper", {"!f() { echo username=host-user; }; f"});
  set_helpers("credential.helper", {"!printf 'username=plain-user\\npassword=plain-pw\\n'",
                                    "!f() { touch " + marker.string() + "; echo password=x; }; f"});
  const auto answer = ask();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->username, "host-user");
  EXPECT_EQ(answer->password, "plain-pw");
  EXPECT_FALSE(fs::exists(marker));

  // An address that is no URL sends no protocol or host, and only the plain scope applies.
  set_helpers("credential.helper", {"!f() { cat > " + file("short-input").string() + "; echo password=short-pw; }; f"});
  const auto short_form = ask("git@localhost:team/project.git");
  ASSERT_TRUE(short_form.has_value());
  EXPECT_FALSE(short_form->username.has_value());
  EXPECT_EQ(short_form->password, "short-pw");
  EXPECT_EQ(GitFixture::read(file("short-input")), "");

  // A line end in the address could add request lines of its own: nothing is sent.
  set_helpers("credential.helper", {"!touch " + marker.string()});
  const auto injected = ask("https://localhost:4443/x\nhost=elsewhere");
  ASSERT_TRUE(injected.has_value());
  EXPECT_FALSE(injected->password.has_value());
  EXPECT_FALSE(fs::exists(marker));
}

// The helper's state in /proc: gone, or a zombie waiting for init once killed.
bool ended(const std::string& pid) {
  std::string stat = GitFixture::read(fs::path("/proc") / pid / "stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

TEST_F(CredentialHelpers, AHelperPastItsTimeOutIsKilledWithItsChildrenAndTheNextOneAsked) {
  const fs::path pid_file = file("sleeper.pid");
  set_helpers("credential.helper", {"!f() { sleep 300 & echo $! > " + pid_file.string() + "; wait; }; f",
                                    "!printf 'username=next\\npassword=next-pw\\n'"});
  const auto answer = ask(address, 1s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->username, "next");
  EXPECT_EQ(answer->password, "next-pw");
  const std::string pid = GitFixture::trim(GitFixture::read(pid_file));
  ASSERT_FALSE(pid.empty());
  for (int i = 0; i < 500 && !ended(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended(pid)) << "the helper's child survived the time-out";
}

TEST(CredentialHelperCommand, FormsBecomeProgramsWithGetLast) {
  using Command = std::vector<std::string>;
  EXPECT_EQ(vcs::helper_command("!cmd --x"), (Command{"/bin/sh", "-c", "cmd --x get"}));
  EXPECT_EQ(vcs::helper_command("/opt/my helper"), (Command{"/opt/my helper", "get"}));
  EXPECT_EQ(vcs::helper_command("cache --socket=/run/x"),
            (Command{"git", "credential-cache", "--socket=/run/x", "get"}));
  EXPECT_EQ(vcs::helper_command("C:\\helper.exe"), (Command{"C:\\helper.exe", "get"}));
  EXPECT_EQ(vcs::helper_command("store --file x"), (Command{"git", "credential-store", "--file", "x", "get"}));
  // Shell syntax in a plain name stays a word: only "!" values reach a shell.
  EXPECT_EQ(vcs::helper_command("cache;touch"), (Command{"git", "credential-cache;touch", "get"}));
  EXPECT_FALSE(vcs::helper_command("").has_value());
  EXPECT_FALSE(vcs::helper_command("  ").has_value());
}

}  // namespace
}  // namespace kestrafin::testing
