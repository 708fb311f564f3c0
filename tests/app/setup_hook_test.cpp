#include "app/setup_hook.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/setup/interval.hpp"
#include "app/setup/preferences.hpp"
#include "core/session_state.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Recorder {
  int crash_starts = 0;
  int session_starts = 0;
  std::shared_ptr<app::PeriodicInterval> interval;
};

SetupSteps recording_steps(Recorder& recorder) {
  SetupSteps steps;
  steps.start_crash_reporting = [&recorder](AppHandle&) -> std::shared_ptr<void> {
    ++recorder.crash_starts;
    return std::make_shared<int>(7);
  };
  steps.start_session_task = [&recorder](AppHandle, std::shared_ptr<app::PeriodicInterval> interval) {
    ++recorder.session_starts;
    recorder.interval = std::move(interval);
  };
  return steps;
}

enum class Content { missing, text, folder, fifo };

struct PreferenceCase {
  const char* name;
  Content content;
  std::string bytes;
  bool reporting;
};

TEST(SetupHook, PreferencesDecideCrashReportingAndSessionTaskAlwaysStarts) {
  const std::vector<PreferenceCase> cases = {
      {"no file", Content::missing, "", true},
      {"disabled alone", Content::text, R"({"disableHealthCheck":true})", false},
      {"disabled among others", Content::text, R"({"theme":"dark","disableHealthCheck":true,"x":[1]})", false},
      {"text true", Content::text, R"({"disableHealthCheck":"true"})", true},
      {"number one", Content::text, R"({"disableHealthCheck":1})", true},
      {"false", Content::text, R"({"disableHealthCheck":false})", true},
      {"empty object", Content::text, "{}", true},
      {"array", Content::text, "[]", true},
      {"top-level true", Content::text, "true", true},
      {"not JSON", Content::text, "disableHealthCheck: true", false},
      {"empty file", Content::text, "", false},
      {"not UTF-8", Content::text, "\xff\xfe{}", false},
      {"folder in its place", Content::folder, "", false},
      {"FIFO in its place", Content::fifo, "", false},
      {"nested too deeply", Content::text, std::string(100'000, '[') + std::string(100'000, ']'), false},
      {"too large", Content::text, "{\"x\":\"" + std::string(5 << 20, 'x') + "\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestApp test;
    fs::path file = app::preferences_file(test.app());
    EXPECT_EQ(file, test.app().paths().app_roaming_data / ".preferences" / "user.preference");
    if (c.content != Content::missing) fs::create_directories(file.parent_path());
    if (c.content == Content::text) std::ofstream(file, std::ios::binary) << c.bytes;
    if (c.content == Content::folder) fs::create_directories(file);
    if (c.content == Content::fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }

    Recorder recorder;
    run_setup_hook(test.app(), recording_steps(recorder));

    EXPECT_EQ(recorder.crash_starts, c.reporting ? 1 : 0);
    EXPECT_EQ(recorder.session_starts, 1);
    auto guard = test.app().try_state<CrashReportGuard>();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->client != nullptr, c.reporting);
    ASSERT_NE(recorder.interval, nullptr);
    EXPECT_EQ(recorder.interval->period(), 60s);
  }
}

TEST(SetupHook, FailingCrashClientStillStartsSessionTask) {
  testing::TestApp test;
  Recorder recorder;
  auto steps = recording_steps(recorder);
  steps.start_crash_reporting = [](AppHandle&) -> std::shared_ptr<void> { throw std::runtime_error("no spool"); };
  run_setup_hook(test.app(), steps);
  EXPECT_EQ(recorder.session_starts, 1);
  EXPECT_EQ(test.app().state<CrashReportGuard>().client, nullptr);
}

TEST(SetupHook, DefaultStepsStartTheCrashReporterAndTheSessionCheck) {
  // The account service on 127.0.0.1: with nothing stored, the first check asks for a
  // renewal with empty tokens, which the service refuses.
  std::atomic<int> renewals{0};
  kestrafin::testing::LocalServer service;
  service.server().Post("/oauth/token", [&](const httplib::Request&, httplib::Response& response) {
    ++renewals;
    response.status = 401;
    response.set_content("{}", "application/json");
  });
  service.start();
  testing::TestApp test({{"crash_report_endpoint", "http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1"},
                         {"account_service_url", service.url("")},
                         {"app_version", "1.4.35"}});
  run_setup_hook(test.app());
  auto guard = test.app().try_state<CrashReportGuard>();
  ASSERT_NE(guard, nullptr);
  EXPECT_NE(guard->client, nullptr);
  EXPECT_TRUE(fs::is_directory(test.app().paths().app_local_data / "crash-reports"));

  for (int i = 0; i < 400 && renewals < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(renewals.load(), 2) << "the first tick and the one already due run at once";
  // The watch runs for the life of the process; stop its checks for the rest of this run.
  session_check_enabled().exchange(false);
}

// A clock that only moves when the timer sleeps or the test says so.
struct FakeClock {
  app::PeriodicInterval::TimePoint now{};
  std::vector<app::PeriodicInterval::TimePoint> sleeps;
  app::PeriodicInterval::TimeSource source() {
    return {[this] { return now; },
            [this](app::PeriodicInterval::TimePoint deadline) {
              sleeps.push_back(deadline);
              now = deadline;
            }};
  }
};

TEST(PeriodicInterval, FirstTickAtOnceThenCatchUpAfterStallThenNormalRhythm) {
  FakeClock clock;
  clock.now += 1000s;
  const auto start = clock.now;
  app::PeriodicInterval interval(60s, clock.source());

  EXPECT_EQ(interval.tick(), start);  // due at creation
  EXPECT_TRUE(clock.sleeps.empty());

  clock.now += 150s;  // the task was busy: the ticks at 60 s and 120 s are overdue
  EXPECT_EQ(interval.tick(), start + 60s);
  EXPECT_EQ(interval.tick(), start + 120s);
  EXPECT_TRUE(clock.sleeps.empty()) << "overdue ticks come back to back";

  EXPECT_EQ(interval.tick(), start + 180s);  // back on the original schedule
  EXPECT_EQ(interval.tick(), start + 240s);
  ASSERT_EQ(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps[0], start + 180s);
  EXPECT_EQ(clock.sleeps[1], start + 240s);
}

TEST(PeriodicInterval, RealClockTicksOnSchedule) {
  app::PeriodicInterval interval(20ms);
  auto first = interval.tick();
  auto second = interval.tick();
  EXPECT_EQ(second - first, 20ms);
  EXPECT_GE(app::PeriodicInterval::Clock::now(), second);
  EXPECT_THROW(app::PeriodicInterval(0ms), std::invalid_argument);
}

}  // namespace
}  // namespace kestrafin
