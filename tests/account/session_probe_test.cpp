// proxy_request: does an address answer at all.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "account/net_settings.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::LocalServer;
using testing::TestApp;

TEST(ProxyRequest, AnyResponseHeadInTimeIsTrueEverythingElseFalse) {
  LocalServer local;
  std::atomic<int> requests = 0;
  local.server().Get("/missing", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.status = 404;
  });
  local.server().Get("/broken", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.status = 500;
  });
  local.server().Get("/endless", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(5ms);
      return sink.write("more ", 5);
    });
  });
  local.start();
  testing::SilentListener silent;
  testing::TempDir folder;
  auto certificates = testing::make_test_certificates(folder.path());
  LocalServer untrusted(certificates.certificate, certificates.key);
  untrusted.server().Get("/", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
  untrusted.start();

  TestApp test;
  test.app().manage(std::make_shared<NetSettings>(NetSettings{.probe_timeout = 700ms}));
  auto probe = [&](const std::string& url) {
    auto result = test.call("proxy_request", {{"url", url}});
    EXPECT_TRUE(result.ok) << result.error;
    return result.value;
  };

  EXPECT_EQ(probe(local.url("/missing")), true);
  EXPECT_EQ(probe(local.url("/broken")), true);
  auto started = Clock::now();
  EXPECT_EQ(probe(local.url("/endless")), true);
  EXPECT_LT(Clock::now() - started, 600ms);
  EXPECT_EQ(requests.load(), 3);

  started = Clock::now();
  EXPECT_EQ(probe(silent.url("/")), false);
  auto waited = Clock::now() - started;
  EXPECT_GE(waited, 650ms);
  EXPECT_LT(waited, 5s);

  EXPECT_EQ(probe(untrusted.url("/")), false);
  EXPECT_EQ(probe("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/"), false);
  for (const char* text : {"not a url", "file:///etc/passwd", ""}) EXPECT_EQ(probe(text), false) << text;
  // Without a scheme the address is not guessed, so the server hears nothing.
  EXPECT_EQ(probe("127.0.0.1:" + std::to_string(local.port()) + "/missing"), false);
  EXPECT_EQ(requests.load(), 3);
}

}  // namespace
}  // namespace kestrafin::account
