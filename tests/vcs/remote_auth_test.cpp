// Authentication against real remotes on 127.0.0.1: smart HTTP over TLS with Basic
// authentication, and SSH with keys in memory, the SSH agent and known hosts.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "local_git_fixture.hpp"
#include "remote_servers.hpp"

namespace kestrafin::testing {
namespace {

// Serves as the server's password and the stored one, and is then searched for in captured output,
// so it must be text that would not turn up there by chance.
constexpr const char* password = "s3cret-Pw-1";

// What a test shares: a bare "origin" (under a folder named github, which check_auth uses
// to tell the provider), a seed repository that moves it by path, and the working copy
// whose origin is reached over the network.
class RemoteAuth : public ::testing::Test {
 protected:
  // The seed has to push before the clone, so that the clone starts with a main branch. Afterwards
  // origin is still a plain path in both repositories; the derived fixtures switch the working
  // copy to a network address, while the seed keeps the path.
  void make_origin(const fs::path& origin_path) {
    origin = origin_path;
    fs::create_directories(origin);
    // Naming the branch makes the result independent of the machine's init.defaultBranch setting.
    git.git(origin, {"init", "-q", "--bare", "-b", "main"});
    seed = git.init("seed");
    git.commit_files(seed, {{"shared.txt", "one\n"}}, "first");
    git.git(seed, {"remote", "add", "origin", origin.string()});
    git.git(seed, {"push", "-q", "origin", "main"});
    git.git(git.path("."), {"clone", "-q", origin.string(), git.path("repo").string()});
    repo = git.path("repo");
    git.git(repo, {"config", "user.name", "Repo User"});
    git.git(repo, {"config", "user.email", "repo@example.test"});
  }

  // Moves origin by path, so no login is involved. The seed does not pull first: once the working
  // copy has pushed to main, this push would be refused as non-fast-forward.
  void remote_commit(const std::string& content) {
    git.commit_files(seed, {{"shared.txt", content}}, "remote change");
    git.git(seed, {"push", "-q", "origin", "main"});
  }

  // The projId set here is the one run() sends, which ties the stored credentials to later
  // commands. A failing ASSERT leaves just this helper, and the calling test goes on.
  void store(Json fields) {
    fields["projId"] = "p";
    fs::create_directories(test.app().paths().app_roaming_data);
    auto result = test.call("store_creds", fields);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.value["code"], 0) << result.value;
  }

  Json run(const std::string& command, Json extra = Json::object()) {
    extra["projId"] = "p";
    return call_text(test, command, repo_args(repo, extra));
  }
  Json check_auth() { return run("check_auth"); }
  Json pull() { return run("pull_changes", {{"branchName", "main"}}); }
  Json push() { return run("push_changes", {{"branchName", "main"}}); }
  std::string rev(const fs::path& dir, const std::string& name) { return git.trim(git.git(dir, {"rev-parse", name})); }

  // Runs `body` with standard output and error captured; returns both.
  template <class Body>
  std::string captured(Body body) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // googletest redirects the file descriptors themselves, so output of C libraries and child
    // processes is caught too. It allows one capture per stream at a time, so calls to captured()
    // must not be nested.
    body();
    std::string out = ::testing::internal::GetCapturedStdout();
    return out + ::testing::internal::GetCapturedStderr();
  }

  GitFixture git;
  TestApp test;
  // Held in the base class so that it outlives the server objects of the derived fixtures, which
  // are destroyed first and work in this folder.
  TempDir servers;
  fs::path origin, seed, repo;
};

// A reply without a message counts as an empty one, so the check fails instead of throwing.
bool contains(const Json& reply, const std::string& text) {
  return reply.value("message", "").find(text) != std::string::npos;
}

TEST_F(RemoteAuth, CheckAuthTellsProviderAndTypeFromTheAddressBeforeConnecting) {
  make_origin(git.path("origin.git"));
  const std::string port = std::to_string(closed_port());  // refused on loopback, nothing leaves
  const Json github_https = {{"versionControlProvider", "github"}, {"type", "https"}};
  // clang-format off
  struct Case {
    // With both names in one address, as in /github/gitlab.git, github wins. In
    // /team/gitlab-tools.git part of a path segment is enough to find gitlab.
    std::string url;
    Json data;  // null: refused before connecting
    std::string message;
  } cases[] = {
      {"https://localhost:" + port + "/team/gitlab-tools.git", {{"versionControlProvider", "gitlab"}, {"type", "https"}}, ""},
      {"ssh://git@127.0.0.1:" + port + "/github/https-mirror.git", github_https, ""},
      {"ssh://git@127.0.0.1:" + port + "/github/gitlab.git", {{"versionControlProvider", "github"}, {"type", "ssh"}}, ""},
      {"https://localhost:" + port + "/self-hosted/project.git", nullptr, "Unsupported version control provider"},
  };
  // clang-format on
  for (const auto& c : cases) {
    git.git(repo, {"remote", "set-url", "origin", c.url});
    const Json auth = check_auth();
    EXPECT_EQ(auth["code"], -1) << c.url;
    // The whole reply is compared, so a refusal that also carried data would fail.
    if (c.data.is_null()) {
      EXPECT_EQ(auth, (Json{{"code", -1}, {"message", c.message}})) << c.url;
    } else {
      EXPECT_EQ(auth["data"], c.data) << c.url;
      // The "; class=" suffix belongs to a libgit2 error, which shows that the provider check
      // passed and a connection was tried.
      EXPECT_NE(auth["message"].get<std::string>().find("; class="), std::string::npos) << auth;
    }
  }
  // Remote names are case-sensitive: "Origin" does not stand in for "origin".
  git.git(repo, {"remote", "rename", "origin", "Origin"});
  EXPECT_EQ(check_auth(), (Json{{"code", -1}, {"message", "Default Remote origin not found"}}));
  repo = git.path("missing");
  EXPECT_EQ(check_auth()["message"].get<std::string>().rfind("failed to init: ", 0), 0u);
}

// ---- HTTPS ----

class HttpsRemote : public RemoteAuth {
 protected:
  // The certificates must exist before they can be trusted or served. The origin lies below the
  // folder given to the server, and its address is set last because make_origin clones by path.
  void SetUp() override {
    certificates = make_test_certificates(servers.path());
    trust_only(certificates.ca);
    make_origin(servers.path() / "github" / "project.git");
    server = std::make_unique<GitHttpsServer>(servers.path(), certificates, "tester", password);
    git.git(repo, {"remote", "set-url", "origin", server->url("github/project.git")});
  }

  TestCertificates certificates;
  std::unique_ptr<GitHttpsServer> server;
};

// The pull comes before the local commit, so it can fast-forward, and the push then adds one
// commit on top of what origin has.
TEST_F(HttpsRemote, StoredPasswordAuthenticatesCheckPullAndPushWithoutShowingIt) {
  store({{"username", "tester"}, {"password", password}});
  Json auth, pulled, pushed;
  const std::string output = captured([&] {
    auth = check_auth();
    remote_commit("two\n");
    pulled = pull();
    git.commit_files(repo, {{"local.txt", "mine\n"}}, "local");
    pushed = push();
  });
  EXPECT_EQ(auth, (Json{{"code", 0},
                        {"message", "Git Authentication Success"},
                        {"data", {{"versionControlProvider", "github"}, {"type", "https"}}}}));
  EXPECT_EQ(pulled, (Json{{"code", 0}, {"message", "Updated branch by Fast-forward"}}));
  EXPECT_EQ(pushed, (Json{{"code", 0}, {"message", "Push Complete"}}));
  EXPECT_EQ(rev(origin, "main"), rev(repo, "main"));
  // Guards the next check: if nothing about the login had been captured, the absence of the
  // password would prove nothing.
  EXPECT_NE(output.find("Password"), std::string::npos);
  EXPECT_EQ(output.find(password), std::string::npos) << output;
}

TEST_F(HttpsRemote, PushTheServerRefusesIsAFailure) {
  store({{"username", "tester"}, {"password", password}});
  // Git runs this hook in origin before it updates refs, and exit status 1 turns down the whole
  // push. The reply carries git's own reason for the ref, not the text the hook prints.
  GitFixture::write(origin / "hooks" / "pre-receive", "#!/bin/sh\necho protected branch >&2\nexit 1\n");
  // Git skips a hook that is not executable, and the push would then succeed.
  fs::permissions(origin / "hooks" / "pre-receive", fs::perms::owner_all, fs::perm_options::add);
  const std::string before = rev(origin, "main");
  git.commit_files(repo, {{"local.txt", "mine\n"}}, "local");
  git.git(repo, {"branch", "-q", "feature"});
  const Json refused = push();
  EXPECT_EQ(refused["code"], -1);
  EXPECT_EQ(refused["message"], "Push refused by the remote for refs/heads/main: pre-receive hook declined") << refused;
  EXPECT_EQ(rev(origin, "main"), before);
  // A branch without upstream gets none from a refused push.
  EXPECT_EQ(run("push_changes", {{"branchName", "feature"}})["code"], -1);
  // git config prints nothing for a key that is not set, so empty output means no upstream was
  // saved.
  EXPECT_EQ(git.run_git(repo, {"config", "branch.feature.remote"}).standard_output, "");
}

TEST_F(HttpsRemote, WrongOrMissingCredentialsAreRefused) {
  // libgit2 gives up after replaying a refused login; with nothing to offer it stops at once.
  // clang-format off
  struct Case {
    const char* name;
    Json stored;
    std::string message;
    // check_auth answers -1 in both cases, but pull tells them apart: 14 when there was nothing to
    // offer, -1 when the login was replayed until libgit2 gave up.
    int pull_code;
  } cases[] = {
      {"wrong password", {{"username", "tester"}, {"password", "not-it"}}, "too many redirects or authentication replays; class=Http (34)", -1},
      {"nothing stored", Json::object(), "remote authentication required but no callback set; class=Http (34); code=Auth (-16)", 14},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The app lives through the whole loop, so without the reset the second case would still have
    // the wrong password of the first.
    test.call("reset_creds", {{"projId", "p"}});
    if (!c.stored.empty()) store(c.stored);
    Json auth, pulled;
    const std::string output = captured([&] {
      auth = check_auth();
      pulled = pull();
    });
    EXPECT_EQ(auth["code"], -1) << c.name << auth;
    EXPECT_EQ(auth["message"], c.message) << c.name;
    // Provider and type are reported even when the login fails.
    EXPECT_EQ(auth["data"], (Json{{"versionControlProvider", "github"}, {"type", "https"}})) << c.name;
    EXPECT_EQ(pulled["code"], c.pull_code) << c.name << pulled;
    EXPECT_EQ(output.find("not-it"), std::string::npos) << output;
  }
  // Shows that the refusals came from a server that asked for a login, not from a failed
  // connection.
  EXPECT_GT(server->unauthorized_answers(), 0);
}

TEST_F(HttpsRemote, UntrustedCertificateIsRefused) {
  store({{"username", "tester"}, {"password", password}});
  TempDir other;
  // Replaces the trusted authority with one that did not sign the server's certificate. The stored
  // password is right, so the certificate is the sole reason to fail.
  trust_only(make_test_certificates(other.path()).ca);
  const Json auth = check_auth();
  EXPECT_EQ(auth["code"], -1);
  EXPECT_TRUE(contains(auth, "; code=Certificate (-17)")) << auth;
  EXPECT_EQ(pull()["code"], 15);
}

TEST_F(HttpsRemote, CredentialHelpersAnswerWhenNothingIsStored) {
  // A helper starting with "!" is run by the shell. Git adds the action as a last argument, which
  // the function f takes and ignores.
  git.git(repo, {"config", "credential.helper",
                 "!f() { echo username=tester; echo password=" + std::string(password) + "; }; f"});
  std::string output = captured([&] { EXPECT_EQ(check_auth()["code"], 0); });
  EXPECT_EQ(output.find(password), std::string::npos) << output;

  // This helper names a user but gives no password and exits with 1, so its partial answer must
  // not be used.
  git.git(repo, {"config", "credential.helper", "!f() { echo username=tester; exit 1; }; f"});
  Json refused;
  output = captured([&] { refused = check_auth(); });
  EXPECT_EQ(refused["code"], -1);
  EXPECT_TRUE(contains(refused, "failed to acquire username/password from local configuration")) << refused;
  EXPECT_NE(output.find("failed to acquire username/password"), std::string::npos);
}

// ---- SSH ----

class SshRemote : public RemoteAuth {
 protected:
  // HOME has to point to the test's folder before known hosts are written or a connection is made.
  // The host line comes from the running server, so it is written after the server has started.
  void SetUp() override {
    const fs::path top = servers.path();
    // libgit2 reads known hosts from $HOME/.ssh: a home of the test's own.
    if (const char* home = std::getenv("HOME")) saved_home = home;
    fs::create_directories(top / "home");
    ::setenv("HOME", (top / "home").c_str(), 1);
    ssh = std::make_unique<SshServer>(top);
    make_origin(top / "srv" / "github" / "project.git");
    share_with_git_account(origin, top);
    git.git(repo, {"remote", "set-url", "origin", ssh->url(origin)});
    write_known_hosts({ssh->known_hosts_line()});
  }
  // The environment belongs to the whole process, so changes left here would reach later tests.
  // googletest calls TearDown after a fatal assertion in the test body too.
  void TearDown() override {
    ::unsetenv("SSH_AUTH_SOCK");
    if (saved_home)
      ::setenv("HOME", saved_home->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  // A new key pair allowed (or not) on the server.
  fs::path key(const std::string& name, const std::string& passphrase, bool authorized) {
    const fs::path path = servers.path() / name;
    make_ssh_key(path, passphrase);
    if (authorized) {
      // Appending keeps the keys added earlier. The temporary stream closes at the end of the
      // statement, so the key is in the file before the next login.
      std::ofstream(ssh->authorized_keys(), std::ios::app) << GitFixture::read(path.string() + ".pub");
    }
    return path;
  }

  // Without a passphrase the field is left out altogether, which is not the same as storing an
  // empty one.
  void store_key(const fs::path& path, std::optional<std::string> passphrase) {
    Json fields = {{"publicKeyFile", path.string() + ".pub"}, {"privateKeyFile", path.string()}};
    if (passphrase) fields["passphrase"] = *passphrase;
    store(fields);
  }

  std::unique_ptr<SshServer> ssh;
  // Empty when HOME was not set, so that TearDown removes it again instead of setting it to "".
  std::optional<std::string> saved_home;
};

TEST_F(SshRemote, KeyInMemoryWithAndWithoutPassphrase) {
  ::unsetenv("SSH_AUTH_SOCK");
  struct Case {
    const char* name;
    std::string passphrase;
  } cases[] = {{"plain", ""}, {"protected", "key pass phrase"}};
  for (const auto& c : cases) {
    const fs::path path = key(c.name, c.passphrase, true);
    // Removes the key of the previous round, which the server also accepts and which could
    // otherwise hide a failure of the new one.
    test.call("reset_creds", {{"projId", "p"}});
    store_key(path, c.passphrase.empty() ? std::nullopt : std::optional(c.passphrase));
    Json auth;
    const std::string output = captured([&] { auth = check_auth(); });
    EXPECT_EQ(auth, (Json{{"code", 0},
                          {"message", "Git Authentication Success"},
                          {"data", {{"versionControlProvider", "github"}, {"type", "ssh"}}}}))
        << c.name;
    EXPECT_EQ(output.find("PRIVATE KEY"), std::string::npos) << output;
    if (!c.passphrase.empty()) {
      EXPECT_EQ(output.find(c.passphrase), std::string::npos) << output;
    }
  }
  // An address without a user: libgit2 first asks for a user name alone, answered "git".
  const std::string with_user = ssh->url(origin);
  git.git(repo, {"remote", "set-url", "origin", "ssh://" + with_user.substr(with_user.find('@') + 1)});
  EXPECT_EQ(check_auth()["code"], 0);
  git.git(repo, {"remote", "set-url", "origin", with_user});

  // The key stored last is the one with a passphrase, so pull and push are tested with it.
  remote_commit("two\n");
  EXPECT_EQ(pull(), (Json{{"code", 0}, {"message", "Updated branch by Fast-forward"}}));
  git.commit_files(repo, {{"local.txt", "mine\n"}}, "local");
  EXPECT_EQ(push(), (Json{{"code", 0}, {"message", "Push Complete"}}));
  EXPECT_EQ(rev(origin, "main"), rev(repo, "main"));
}

TEST_F(SshRemote, AgentAnswersWhenTheStoredKeyIsRefused) {
  // The server accepts the agent's key but not the stored one, so the success at the end can come
  // from the agent alone.
  store_key(key("stored", "", false), std::nullopt);
  const fs::path agent_key = key("agent", "", true);
  const fs::path socket = servers.path() / "agent.sock";
  // With -D the agent stays in the foreground, so the process started here is the agent itself and
  // not a parent that exits at once.
  BackgroundProcess agent({"/usr/bin/ssh-agent", "-D", "-a", socket.string()}, servers.path() / "agent.log");
  // Waits for at most 1000 x 10 ms, about 10 seconds, until the agent has made its socket.
  for (int i = 0; i < 1000 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(socket)) << "ssh-agent did not start";
  // The socket is passed to ssh-add alone. Setting it for the test process now would let the first
  // check below reach the agent.
  auto added = run_process({"/usr/bin/ssh-add", agent_key.string()}, "", {"SSH_AUTH_SOCK=" + socket.string()});
  ASSERT_EQ(added.exit_status, 0) << added.standard_error;

  EXPECT_EQ(check_auth()["code"], -1);  // no agent reachable: only the refused stored key
  ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
  EXPECT_EQ(check_auth()["code"], 0);
}

TEST_F(SshRemote, UnknownHostIsRefused) {
  store_key(key("client", "", true), std::nullopt);
  // Drops the host line written by SetUp. The client key is allowed on the server, so the unknown
  // host is what stops the login.
  write_known_hosts({});
  const Json auth = check_auth();
  EXPECT_EQ(auth["code"], -1);
  EXPECT_TRUE(contains(auth, "; code=Certificate (-17)")) << auth;
  // Pull gives the same code as for an untrusted TLS certificate.
  EXPECT_EQ(pull()["code"], 15);
}

}  // namespace
}  // namespace kestrafin::testing
