// Pull and merge requests against fake GitHub and GitLab servers on 127.0.0.1.

#include "vcs/hosting.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "security/secrets.hpp"
#include "support/local_server.hpp"
#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::vcs {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// A cpp-httplib server on a free loopback port, stopped at the end of the test.
class FakeServer {
 public:
  FakeServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeServer() {
    server_.stop();
    thread_.join();
  }
  httplib::Server& server() { return server_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Seen {
  std::string path, query, authorization, private_token;
};

class Hosting : public ::testing::Test {
 protected:
  Hosting() : test(Json{{"github_api_url", github.url()}, {"gitlab_api_url", gitlab.url() + "/api/v4"}}) {
    fs::create_directories(test.app().paths().app_roaming_data);
  }

  // A repository whose origin is `address`.
  std::string repository(const std::string& address) {
    auto path = (test.home() / ("repo" + std::to_string(++repositories))).string();
    EXPECT_EQ(testing::run_process({"/usr/bin/git", "init", "-q", path}).exit_status, 0);
    if (!address.empty()) {
      EXPECT_EQ(testing::run_process({"/usr/bin/git", "-C", path, "remote", "add", "origin", address}).exit_status, 0);
    }
    return path;
  }

  void credentials(const Json& stored) {
    std::ofstream(test.app().paths().app_roaming_data / "p1__gitconfig.json") << stored.dump();
  }
  std::string sealed(const std::string& token) { return security::encrypt_secret(test.app().config(), token); }

  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    // The raw request target: cpp-httplib decodes `path`.
    auto query_at = request.target.find('?');
    seen.push_back({request.target.substr(0, query_at),
                    query_at == std::string::npos ? "" : request.target.substr(query_at),
                    request.get_header_value("Authorization"), request.get_header_value("PRIVATE-TOKEN")});
  }

  FakeServer github, gitlab;
  TestApp test;
  int repositories = 0;
  std::mutex mutex;
  std::vector<Seen> seen;
};

TEST_F(Hosting, OriginPatterns) {
  const Config& config = test.app().config();
  struct Row {
    std::string address;
    std::optional<std::pair<std::string, std::string>> names;
  };
  using P = std::pair<std::string, std::string>;
  const Row rows[] = {
      {"https://github.com/acme/widgets.git", P{"acme", "widgets"}},
      {"https://github.com/acme/widgets", P{"acme", "widgets"}},
      {"https://github.com/acme/widgets/", P{"acme", "widgets"}},
      {"https://github.com/acme/my.tool.git", P{"acme", "my"}},
      {"https://github.com/acme/widgets/issues", P{"acme", "widgets"}},
      {"git@gitlab.com:group/tool.git", P{"group", "tool"}},
      {"https://github.com/acme", std::nullopt},
      {"http://github.com/acme/widgets", std::nullopt},
      {"https://user@github.com/acme/widgets", std::nullopt},
      {"ssh://git@github.com/acme/widgets", std::nullopt},
      {"https://GitHub.com/acme/widgets", std::nullopt},
      {"https://example.org/acme/widgets", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(match_origin(config, row.address), row.names) << row.address;
}

TEST_F(Hosting, FailuresComeInStepOrder) {
  auto failure = [&](const std::string& repo) {
    auto result = test.call("get_prs", {{"projId", "p1"}, {"repoPath", repo}});
    EXPECT_FALSE(result.ok);
    return result.error;
  };
  EXPECT_EQ(failure((test.home() / "nothing").string()), "Owner and repository not found");
  EXPECT_EQ(failure(repository("")), "Owner and repository not found");
  std::string gitlab_repo = repository("git@gitlab.com:group/tool.git");
  EXPECT_EQ(failure(gitlab_repo), "API token not found");  // no credentials file at all
  credentials({{"api_token", 12}, {"project_id", "42"}});
  EXPECT_EQ(failure(gitlab_repo), "API token not found");
  credentials({{"api_token", sealed("t")}});
  EXPECT_EQ(failure(gitlab_repo), "Project ID not found");
  // A GitLab address that also holds the GitHub host counts as GitHub.
  EXPECT_EQ(hosted_repo_info(test.app(), repository("https://gitlab.com/github.com/x.git"), "p1").value().provider,
            GitProvider::github);
  EXPECT_TRUE(seen.empty());  // nothing was sent
}

TEST_F(Hosting, GitHubPullRequests) {
  github.server().Get("/repos/acme/widgets/pulls", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_header("Link", "<" + github.url() + "/repos/acme/widgets/pulls?page=2>; rel=\"next\"");
    response.set_content(R"([
      {"number": 7, "title": "Fix", "state": "closed", "created_at": "2024-03-05T14:07:09Z",
       "updated_at": "2024-03-05T16:07:09.5+02:00", "html_url": "https://github.com/acme/widgets/pull/7",
       "user": {"login": "alice"}, "base": {"ref": "main"}, "head": {"ref": "fix"}},
      {"number": 8, "title": "Other", "created_at": "2024-01-01T00:00:00.123456Z", "updated_at": null,
       "html_url": "h", "user": {"login": "bob"}, "base": {"ref": "main"}, "head": {"ref": "x"}}])",
                         "application/json");
  });
  credentials({{"api_token", sealed("ghp_secret")}, {"project_id", "9"}});
  auto result =
      test.call("get_prs", {{"projId", "p1"}, {"repoPath", repository("https://github.com/acme/widgets.git")}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(),
            R"([{"number":7,"title":"Fix","state":"open","createdAt":"2024-03-05 14:07:09 UTC",)"
            R"("updatedAt":"2024-03-05 14:07:09.500 UTC","htmlUrl":"https://github.com/acme/widgets/pull/7",)"
            R"("user":"alice","base":"main","head":"fix"},)"
            R"({"number":8,"title":"Other","state":"open","createdAt":"2024-01-01 00:00:00.123456 UTC",)"
            R"("updatedAt":"Unknown","htmlUrl":"h","user":"bob","base":"main","head":"x"}])");
  ASSERT_EQ(seen.size(), 1u);  // only the first page
  EXPECT_EQ(seen[0].query, "");
  EXPECT_EQ(seen[0].authorization, "Bearer ghp_secret");
}

TEST_F(Hosting, GitHubFailures) {
  github.server().Get("/repos/acme/json/pulls", [](const httplib::Request&, httplib::Response& response) {
    response.status = 401;
    response.set_content(R"({"message":"Bad credentials"})", "application/json");
  });
  github.server().Get("/repos/acme/html/pulls", [](const httplib::Request&, httplib::Response& response) {
    response.status = 502;
    response.set_content("<html>bad gateway</html>", "text/html");
  });
  github.server().Get("/repos/acme/files/pulls/12/files", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"([{"sha":"a","filename":"f","status":"added","blob_url":"b"},
                             {"sha":"a","filename":"f","status":"added","raw_url":"r"}])",
                         "application/json");
  });
  credentials({{"api_token", "plain-token"}});
  auto call = [&](const char* command, const std::string& repo, Json extra = Json::object()) {
    extra["projId"] = "p1";
    extra["repoPath"] = repository("https://github.com/acme/" + repo);
    return test.call(command, extra);
  };
  EXPECT_EQ(call("get_prs", "json").error, "GitHub");
  EXPECT_EQ(call("get_prs", "html").error, "GitHub answered with status 502");
  EXPECT_EQ(call("get_pr_files", "files", {{"pullNumber", 12}}).error, "Raw URL not found");
}

TEST_F(Hosting, GitHubFiles) {
  github.server().Get(
      "/repos/acme/widgets/pulls/12/files", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(R"([{"sha":"s1","filename":"a.txt","status":"renamed","additions":4294967297,"deletions":2,
      "changes":4294967296,"blob_url":"b","raw_url":"r","contents_url":"c","patch":"@@","previous_filename":"old.txt"},
      {"sha":"s2","filename":"b.txt","status":"modified","additions":1,"deletions":0,"changes":1,"blob_url":"b2",
      "raw_url":"r2","contents_url":"c2"}])",
                             "application/json");
      });
  credentials({{"api_token", sealed("tok")}});
  auto result =
      test.call("get_pr_files",
                {{"projId", "p1"}, {"repoPath", repository("git@github.com:acme/widgets.git")}, {"pullNumber", 12}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(),
            R"([{"sha":"s1","filename":"a.txt","status":"renamed","additions":1,"deletions":2,"changes":0,)"
            R"("blobUrl":"b","rawUrl":"r","contentsUrl":"c","patch":"@@","previousFilename":"old.txt"},)"
            R"({"sha":"s2","filename":"b.txt","status":"modified","additions":1,"deletions":0,"changes":1,)"
            R"("blobUrl":"b2","rawUrl":"r2","contentsUrl":"c2","patch":null,"previousFilename":null}])");
}

TEST_F(Hosting, GitLabMergeRequestsAndChanges) {
  gitlab.server().Get(
      R"(/api/v4/projects/(.+)/merge_requests)", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(R"([{"iid":3,"title":"T","state":"opened","created_at":"2024-03-05T14:07:09.000Z",
      "updated_at":"u","web_url":"w","author":{"username":"carol"},"target_branch":"main","source_branch":"f"},
      {"iid":"4"}, 5])",
                             "application/json");
      });
  gitlab.server().Get(R"(/api/v4/projects/(.+)/merge_requests/3/changes)",
                      [&](const httplib::Request& request, httplib::Response& response) {
                        record(request);
                        response.set_content(R"({"changes":[
      {"new_file":true,"deleted_file":true,"diff":"d","new_path":"n","additions":7,"deletions":3},
      {"new_file":false,"deleted_file":true},
      {"new_file":false,"renamed_file":true,"old_path":"o"},
      {"new_file":false},
      {"deleted_file":true},
      "not an object"]})",
                                             "application/json");
                      });
  credentials({{"api_token", sealed("glpat")}, {"project_id", "group/tool"}});
  std::string repo = repository("https://gitlab.com/group/tool.git");
  auto list = test.call("get_prs", {{"projId", "p1"}, {"repoPath", repo}});
  ASSERT_TRUE(list.ok) << list.error;
  EXPECT_EQ(list.value[0].dump(),
            R"({"number":3,"title":"T","state":"opened","createdAt":"2024-03-05T14:07:09.000Z","updatedAt":"u",)"
            R"("htmlUrl":"w","user":"carol","base":"main","head":"f"})");
  EXPECT_EQ(list.value[1]["number"], 0);
  EXPECT_EQ(list.value[2]["user"], "");
  auto files = test.call("get_pr_files", {{"projId", "p1"}, {"repoPath", repo}, {"pullNumber", 3}});
  ASSERT_TRUE(files.ok) << files.error;
  std::vector<std::string> statuses;
  for (const auto& file : files.value) statuses.push_back(file["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"added", "removed", "renamed", "modified", "modified", "modified"}));
  EXPECT_EQ(files.value[0].dump(),
            R"({"sha":"d","filename":"n","status":"added","additions":7,"deletions":3,"changes":10,"blobUrl":"",)"
            R"("rawUrl":"","contentsUrl":"","patch":"d","previousFilename":null})");
  EXPECT_TRUE(files.value[1]["patch"].is_null());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/v4/projects/group%2Ftool/merge_requests");  // the id stays one segment
  EXPECT_EQ(seen[0].private_token, "glpat");
  EXPECT_EQ(seen[0].query, "");
  EXPECT_EQ(seen[1].authorization, "");
}

TEST_F(Hosting, GitLabErrorAnswers) {
  gitlab.server().Get(R"(/api/v4/projects/7/merge_requests)", [](const httplib::Request&, httplib::Response& response) {
    response.status = 401;
    response.set_content(R"({"message":"401 Unauthorized"})", "application/json");
  });
  gitlab.server().Get(R"(/api/v4/projects/7/merge_requests/1/changes)",
                      [](const httplib::Request&, httplib::Response& response) {
                        response.status = 404;
                        response.set_content(R"({"message":"404 Not found"})", "application/json");
                      });
  gitlab.server().Get(
      R"(/api/v4/projects/7/merge_requests/2/changes)",
      [](const httplib::Request&, httplib::Response& response) { response.set_content("<html></html>", "text/html"); });
  credentials({{"api_token", sealed("t")}, {"project_id", "7"}});
  std::string repo = repository("git@gitlab.com:group/tool.git");
  EXPECT_EQ(test.call("get_prs", {{"projId", "p1"}, {"repoPath", repo}}).error,
            "error decoding response body: expected a list");
  EXPECT_EQ(test.call("get_pr_files", {{"projId", "p1"}, {"repoPath", repo}, {"pullNumber", 1}}).error,
            "Invalid response format");
  EXPECT_EQ(test.call("get_pr_files", {{"projId", "p1"}, {"repoPath", repo}, {"pullNumber", 2}}).error,
            "error decoding response body: the body is not JSON");
}

// A service that takes the connection and never answers: the command fails at the time-out
// instead of holding its worker thread.
TEST(HostingStall, StalledServicesFailAtTheTimeOut) {
  testing::SilentListener github, gitlab;
  TestApp test(Json{{"github_api_url", github.url()},
                    {"gitlab_api_url", gitlab.url() + "/api/v4"},
                    {"hosting_api_timeout_seconds", "1"}});
  fs::create_directories(test.app().paths().app_roaming_data);
  std::ofstream(test.app().paths().app_roaming_data / "p1__gitconfig.json")
      << Json{{"api_token", "t"}, {"project_id", "7"}}.dump();
  for (const std::string address : {"https://github.com/acme/widgets.git", "git@gitlab.com:group/tool.git"}) {
    const std::string repo = (test.home() / "repo").string();
    fs::remove_all(repo);
    ASSERT_EQ(testing::run_process({"/usr/bin/git", "init", "-q", repo}).exit_status, 0);
    ASSERT_EQ(testing::run_process({"/usr/bin/git", "-C", repo, "remote", "add", "origin", address}).exit_status, 0);
    const auto result = test.call("get_prs", {{"projId", "p1"}, {"repoPath", repo}});
    EXPECT_FALSE(result.ok) << address;
    EXPECT_FALSE(result.error.empty()) << address;
  }
}

}  // namespace
}  // namespace kestrafin::vcs
