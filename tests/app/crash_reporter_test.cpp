#include "app/crash/crash_reporter.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/crash/fatal_signals.hpp"
#include "core/faults.hpp"
#include "core/runtime.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::app {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::LocalServer;
using kestrafin::testing::TempDir;

const std::string public_key = "0123456789abcdef0123456789abcdef";

std::vector<fs::path> spooled(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `crash` in a forked child with the handlers installed; returns how it ended.
int crash_in_child(const fs::path& spool, void (*crash)()) {
  pid_t child = ::fork();
  if (child == 0) {
    install_fatal_signal_handlers(spool);
    crash();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The crash-report service on 127.0.0.1: records each event and its auth header.
struct FakeService {
  LocalServer server;
  std::mutex mutex;
  std::vector<Json> events;
  std::vector<std::string> auth;
  FakeService() {
    server.server().Post("/api/1/store/", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      events.push_back(Json::parse(request.body));
      auth.push_back(request.get_header_value("X-Sentry-Auth"));
      response.set_content(R"({"id":"x"})", "application/json");
    });
    server.start();
  }
  std::string endpoint() const { return "http://" + public_key + "@127.0.0.1:" + std::to_string(server.port()) + "/1"; }
};

CrashReporterOptions options_for(const std::string& endpoint, const fs::path& spool) {
  CrashReporterOptions options;
  options.endpoint = endpoint;
  options.release = "Kestrafin @ 1.4.35";
  options.spool_dir = spool;
  options.catch_fatal_signals = false;  // the test process keeps its own handlers
  return options;
}

TEST(CrashReporter, FatalSignalsInChildAreSpooledAndSentAtNextStart) {
  TempDir home;
  fs::path spool = home / "spool";
  int status = crash_in_child(spool, [] { ::raise(SIGSEGV); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the process still dies of its signal";
  status = crash_in_child(spool, [] { std::terminate(); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);

  auto files = spooled(spool);
  ASSERT_EQ(files.size(), 2u);
  std::string all = read_text(files[0]) + read_text(files[1]);
  EXPECT_NE(all.find("signal 11 SIGSEGV"), std::string::npos);
  EXPECT_NE(all.find("signal 6 SIGABRT"), std::string::npos);
  EXPECT_NE(all.find("terminate 1"), std::string::npos);
  EXPECT_NE(all.find("frame 0x"), std::string::npos);

  // The service is down: the reports stay for a later start.
  {
    auto reporter = CrashReporter::start(options_for(
        "http://" + public_key + "@127.0.0.1:" + std::to_string(kestrafin::testing::closed_port()) + "/1", spool));
    reporter->flush();
  }
  EXPECT_EQ(spooled(spool).size(), 2u);

  FakeService service;
  auto reporter = CrashReporter::start(options_for(service.endpoint(), spool));
  reporter->flush();
  EXPECT_TRUE(spooled(spool).empty());
  std::lock_guard lock(service.mutex);
  ASSERT_EQ(service.events.size(), 2u);
  std::vector<std::string> types;
  for (const auto& event : service.events) {
    EXPECT_EQ(event["release"], "Kestrafin @ 1.4.35");
    EXPECT_EQ(event["level"], "fatal");
    const auto& exception = event["exception"]["values"][0];
    types.push_back(exception["type"]);
    EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
  }
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"SIGABRT", "SIGSEGV"}));
  EXPECT_NE(service.auth[0].find("sentry_key=" + public_key), std::string::npos);
}

// Recurses until the thread's stack is gone.
volatile bool keep_recursing = true;
int overflow_stack(int depth) {
  if (!keep_recursing) return depth;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflow_stack(depth + 1) + frame[0];
}

TEST(CrashReporter, AStackOverflowOnARuntimeThreadIsStillReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports stack overflows itself";
#endif
  TempDir home;
  fs::path spool = home / "spool";
  int status = crash_in_child(spool, [] {
    Runtime runtime(1);
    runtime.spawn([] { overflow_stack(0); });
    ::sleep(30);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto files = spooled(spool);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(read_text(files[0]).find("signal 11 SIGSEGV"), std::string::npos);
}

TEST(CrashReporter, FaultsAreSentWithTheLastHundredBreadcrumbsAndNoSecrets) {
  TempDir home;
  FakeService service;
  auto reporter = CrashReporter::start(options_for(service.endpoint(), home / "spool"));
  for (int i = 0; i < 104; ++i) leave_breadcrumb("command", "step " + std::to_string(i));
  kestrafin::testing::TestApp app;
  ASSERT_TRUE(app.call("reset_ping_values").ok);  // every dispatched command leaves its name
  reporter->add_breadcrumb("http", "GET https://ann:hunter2@git.example/x?access_token=abc123def");
  report_fault("command push_branch",
               "push failed: token=ghp_SECRET1 password: \"pw SECRET2\" Authorization: Bearer SECRET3token");
  reporter->flush();

  std::lock_guard lock(service.mutex);
  ASSERT_EQ(service.events.size(), 1u);
  const Json& event = service.events[0];
  std::string text = event.dump();
  for (const char* secret : {"hunter2", "abc123def", "ghp_SECRET1", "SECRET2", "SECRET3token", "ann:"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["exception"]["values"][0]["type"], "command push_branch");
  EXPECT_NE(event["exception"]["values"][0]["value"].get<std::string>().find("push failed"), std::string::npos);
  const auto& crumbs = event["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 100u);
  EXPECT_EQ(crumbs[0]["message"], "step 6");
  EXPECT_EQ(crumbs[98]["category"], "command");
  EXPECT_EQ(crumbs[98]["message"], "reset_ping_values");
}

TEST(CrashReporter, EndpointForms) {
  auto endpoint = parse_crash_endpoint("https://" + public_key + "@crash.kestrafin.com/1");
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->store_url, "https://crash.kestrafin.com/api/1/store/");
  EXPECT_EQ(endpoint->public_key, public_key);
  for (const char* bad : {"", "crash.kestrafin.com/1", "https://crash.kestrafin.com/1", "ftp://k@h/1", "https://k@h/"})
    EXPECT_FALSE(parse_crash_endpoint(bad)) << bad;
  EXPECT_THROW(CrashReporter::start(options_for("nonsense", "/nonexistent")), std::runtime_error);
}

}  // namespace
}  // namespace kestrafin::app
