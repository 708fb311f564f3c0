// get_ide_min_version: the release storage's version manifest.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "account/app_version.hpp"
#include "account/net_settings.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

using namespace std::chrono_literals;
using testing::LocalServer;
using testing::TestApp;

constexpr const char* failure_text =
    "Unable to check for latest version. Check your internet connection and reload the app.";

struct ManifestCase {
  const char* body;
  const char* expected;  // null: the failure text
};

TEST(IdeMinVersion, ManifestReadingRules) {
  const ManifestCase cases[] = {
      {R"({"min_version": " 1.4.0\n"})", "1.4.0"},
      {R"({"min_version": "1.4.0", "channel": "stable"})", "1.4.0"},
      {"\xEF\xBB\xBF{\"min_version\": \"2.0\"}", "2.0"},
      {"{\"min_version\": \"\\u3000\\u00a01.5.2\\u2029\"}", "1.5.2"},
      {R"(["1.6.0"])", "1.6.0"},
      {R"({"nested": {"min_version": "9"}, "min_version": "1.7"})", "1.7"},
      {R"({"min_version": ""})", nullptr},
      {R"({"min_version": "   "})", nullptr},
      {R"({})", nullptr},
      {R"({"min_version": 140})", nullptr},
      {R"({"min_version": "1.0", "min_version": "9.0"})", nullptr},
      {R"({"min_version": "1.0"} x)", nullptr},
      {R"(["1.0", "2.0"])", nullptr},
      {R"("1.0")", nullptr},
      {"not json", nullptr},
      {"", nullptr},
  };
  LocalServer local;
  std::mutex mutex;
  std::string body;
  std::string requested_path;
  local.server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    requested_path = request.path;
    response.set_content(body, "application/json");
  });
  local.start();
  // The path is appended to the base as it stands, so a base with a path keeps it.
  TestApp test(Json{{"release_storage_url", local.url("/storage")}});
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mutex);
      body = c.body;
    }
    auto result = test.call("get_ide_min_version");
    if (c.expected) {
      EXPECT_TRUE(result.ok) << c.body << ": " << result.error;
      EXPECT_EQ(result.value, c.expected) << c.body;
    } else {
      EXPECT_FALSE(result.ok) << c.body;
      EXPECT_EQ(result.error, failure_text) << c.body;
    }
  }
  EXPECT_EQ(requested_path, "/storage/rmq-versions/rmq-ide-version.json");
}

TEST(IdeMinVersion, StatusSlowBodyAndUnreachableStorageFail) {
  LocalServer local;
  local.server().Get("/missing/rmq-versions/rmq-ide-version.json",
                     [](const httplib::Request&, httplib::Response& response) {
                       response.status = 404;
                       response.set_content(R"({"min_version": "1.0"})", "application/json");
                     });
  local.server().Get(
      "/slow/rmq-versions/rmq-ide-version.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
          std::this_thread::sleep_for(1500ms);
          sink.write(R"({"min_version": "1.0"})", 22);
          sink.done();
          return true;
        });
      });
  local.start();
  const std::string bases[] = {local.url("/missing"), local.url("/slow"),
                               "http://127.0.0.1:" + std::to_string(testing::closed_port()), "not an address"};
  for (const auto& base : bases) {
    TestApp test(Json{{"release_storage_url", base}});
    test.app().manage(std::make_shared<NetSettings>(NetSettings{.version_timeout = 600ms}));
    auto result = test.call("get_ide_min_version", Json{{"ignored", 1}});
    EXPECT_FALSE(result.ok) << base;
    EXPECT_EQ(result.error, failure_text) << base;
  }
}

}  // namespace
}  // namespace kestrafin::account
