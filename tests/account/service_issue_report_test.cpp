// create_jira_ticket: the issue and its log attachment, against a fake tracker.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

using testing::LocalServer;
using testing::TempDir;
using testing::TestApp;

// A copy of what the tests compare, so it can be read after the request object is gone. A header
// that was not sent is stored as an empty string.
struct SeenRequest {
  std::string path;
  std::string authorization;
  std::string accept;
  std::string content_type;
  std::string atlassian_token;
  std::string body;
  std::vector<httplib::MultipartFormData> files;
};

// A tracker that answers the create request with `create_status` / `create_body` and the
// attachment with `attach_status`, and records every request.
class FakeTracker {
 public:
  FakeTracker() {
    // Shared by both handlers, which capture it by value because this local lambda ends with the
    // constructor. It takes the lock only to append, after the copy has been built.
    auto record = [this](const httplib::Request& request) {
      SeenRequest seen{request.path,
                       request.get_header_value("Authorization"),
                       request.get_header_value("Accept"),
                       request.get_header_value("Content-Type"),
                       request.get_header_value("X-Atlassian-Token"),
                       request.body,
                       {}};
      for (const auto& [name, file] : request.files) seen.files.push_back(file);
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(seen));
    };
    local_.server().Post("/rest/api/3/issue",
                         [this, record](const httplib::Request& request, httplib::Response& response) {
                           record(request);
                           response.status = create_status;
                           response.set_content(create_body, "application/json");
                         });
    // The group also matches slashes, so an issue id containing path characters still reaches this
    // handler and gets recorded.
    local_.server().Post(R"(/rest/api/3/issue/(.*)/attachments)",
                         [this, record](const httplib::Request& request, httplib::Response& response) {
                           record(request);
                           response.status = attach_status;
                           response.set_content("[]", "application/json");
                         });
    local_.start();
  }
  std::string url(const std::string& path) const { return local_.url(path); }
  // Returns a copy made under the lock, so a test can index it freely while the server keeps
  // running.
  std::vector<SeenRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Read by the handlers without a lock, so a test sets these before it makes the call.
  int create_status = 201;
  std::string create_body = R"({"id":"10042","key":"KF-7"})";
  int attach_status = 200;

 private:
  LocalServer local_;
  std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

// The nested object and array make the later text comparison cover more than flat members.
Json issue_body() { return Json::parse(R"({"fields":{"summary":"Crash","project":{"key":"KF"},"labels":["a","b"]}})"); }

TEST(IssueReport, CreatesTheIssueAndAttachesTheLog) {
  FakeTracker tracker;
  TempDir folder;
  // The explicit length keeps the zero byte in the string: 9 bytes up to the newline, 1 zero, 6
  // for "binary", 1 for 0xff and 5 for " tail" make 22. Without it the log would end after 9
  // bytes, and the test would no longer show that binary content survives the upload.
  std::string log_bytes("line one\n\0binary\xff tail", 22);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // call reads it.
  std::ofstream(folder / "app-2026.log", std::ios::binary) << log_bytes;
  // The base's own path is replaced by the request paths.
  TestApp test(
      Json{{"issue_tracker_url", tracker.url("/ignored/path")}, {"issue_tracker_credential", "dXNlcjp0b2tlbg=="}});

  auto result =
      test.call("create_jira_ticket", {{"data", issue_body()}, {"logFile", (folder / "app-2026.log").string()}});
  ASSERT_TRUE(result.ok) << result.error;
  // Only the id is taken from the tracker's answer; its "key" member does not come back. The
  // upload result is a string, not a boolean.
  EXPECT_EQ(result.value.dump(), R"({"id":"10042","upload":"true"})");

  auto requests = tracker.requests();
  // ASSERT stops the test here if a request is absent, before the indexing below would run past
  // the end.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/rest/api/3/issue");
  EXPECT_EQ(requests[0].authorization, "Basic dXNlcjp0b2tlbg==");
  EXPECT_EQ(requests[0].accept, "application/json");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].body, issue_body().dump());  // compact, members in the order sent

  EXPECT_EQ(requests[1].path, "/rest/api/3/issue/10042/attachments");
  EXPECT_EQ(requests[1].authorization, "Basic dXNlcjp0b2tlbg==");
  EXPECT_EQ(requests[1].atlassian_token, "no-check");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the boundary that follows is left open.
  EXPECT_EQ(requests[1].content_type.rfind("multipart/form-data; boundary=", 0), 0u) << requests[1].content_type;
  ASSERT_EQ(requests[1].files.size(), 1u);
  EXPECT_EQ(requests[1].files[0].name, "file");
  // The attachment is sent under a fixed name, so the local name "app-2026.log" does not reach the
  // tracker.
  EXPECT_EQ(requests[1].files[0].filename, "debug_logs.txt");
  EXPECT_EQ(requests[1].files[0].content_type, "text/plain");
  EXPECT_EQ(requests[1].files[0].content, log_bytes);
}

// The upload member reads "na" when no log was given and "false" when one was given but not
// attached. Only status 200 counts as attached, so even 201 gives "false". An id is passed on only
// if it is a string: the number 7 becomes an empty id. The request count tells apart a log that
// was never sent (1) from one that the tracker turned down (2).
TEST(IssueReport, ResultTable) {
  TempDir folder;
  std::ofstream(folder / "log.txt") << "log";
  // Opening a fifo for reading normally blocks until a writer appears, and none ever does here, so
  // this case would hang if the log were simply opened and read.
  mkfifo((folder / "fifo").c_str(), 0600);
  struct Case {
    const char* what;
    int create_status;
    std::string create_body;
    std::string log_file;
    int attach_status;
    const char* expected;
    std::size_t expected_requests;
  };
  // clang-format off
  const Case cases[] = {
      {"no log", 201, R"({"id":"7"})", "", 200, R"({"id":"7","upload":"na"})", 1},
      {"missing log", 201, R"({"id":"7"})", (folder / "nope.log").string(), 200, R"({"id":"7","upload":"false"})", 1},
      {"log is a folder", 201, R"({"id":"7"})", folder.path().string(), 200, R"({"id":"7","upload":"false"})", 1},
      {"log is a fifo", 201, R"({"id":"7"})", (folder / "fifo").string(), 200, R"({"id":"7","upload":"false"})", 1},
      {"attach 201", 201, R"({"id":"7"})", (folder / "log.txt").string(), 201, R"({"id":"7","upload":"false"})", 2},
      {"attach 500", 201, R"({"id":"7"})", (folder / "log.txt").string(), 500, R"({"id":"7","upload":"false"})", 2},
      {"numeric id", 201, R"({"id":7})", "", 200, R"({"id":"","upload":"na"})", 1},
      // A refused create is never followed by an attachment post.
      {"create refused", 400, R"({"errors":{"summary":"required"}})", (folder / "log.txt").string(), 200, R"({"id":"","upload":"false"})", 1},
      {"create failed with an id", 500, R"({"id":"9"})", (folder / "log.txt").string(), 200, R"({"id":"9","upload":"false"})", 1},
      {"not json", 502, "<html>bad gateway</html>", "", 200, R"({"id":"","upload":"na"})", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new tracker for each case starts the request log empty, which the expected counts rely on.
    FakeTracker tracker;
    tracker.create_status = c.create_status;
    tracker.create_body = c.create_body;
    tracker.attach_status = c.attach_status;
    TestApp test(Json{{"issue_tracker_url", tracker.url("/")}});
    // A null "data" is still posted, as the JSON text null, which the body check below confirms.
    auto result = test.call("create_jira_ticket", {{"data", nullptr}, {"logFile", c.log_file}});
    ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
    EXPECT_EQ(result.value.dump(), c.expected) << c.what;
    auto requests = tracker.requests();
    EXPECT_EQ(requests.size(), c.expected_requests) << c.what;
    if (!requests.empty()) {
      EXPECT_EQ(requests[0].body, "null") << c.what;
    }
  }
}

// Covers a port where nothing listens and a base that is no URL at all. The call still succeeds,
// but its value has no members, unlike the "not json" case above, where a tracker did answer and
// both id and upload are present.
TEST(IssueReport, UnreachableTrackerAnswersTheEmptyObject) {
  for (std::string base :
       {"http://127.0.0.1:" + std::to_string(testing::closed_port()), std::string("not an address")}) {
    TestApp test(Json{{"issue_tracker_url", base}});
    auto result = test.call("create_jira_ticket", {{"data", issue_body()}, {"logFile", ""}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, Json::object()) << base;
  }
}

// The id comes from the tracker and becomes part of the attachment path, so its special characters
// have to be sent percent-encoded. The "?" is the telling one: sent raw, it would begin the query
// and cut the recorded path off after "admin". Finding "?x=1/attachments" inside the path shows
// that it arrived encoded.
TEST(IssueReport, TrackerIdCannotAddPathSegments) {
  FakeTracker tracker;
  tracker.create_body = R"({"id":"../../admin?x=1"})";
  TempDir folder;
  std::ofstream(folder / "log.txt") << "log";
  TestApp test(Json{{"issue_tracker_url", tracker.url("/")}});
  auto result = test.call("create_jira_ticket", {{"data", issue_body()}, {"logFile", (folder / "log.txt").string()}});
  ASSERT_TRUE(result.ok) << result.error;
  auto requests = tracker.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/rest/api/3/issue/../../admin?x=1/attachments");  // decoded by the server
  // The attachment answered with 200, so the unusual id did not keep the log from being uploaded.
  EXPECT_EQ(result.value["upload"], "true");
}

}  // namespace
}  // namespace kestrafin::account
