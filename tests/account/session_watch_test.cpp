// The periodic sign-in check: timing with a short period, counting, pause and resume.

#include "account/session_watch.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "account/fake_account_service.hpp"
#include "core/session_state.hpp"
#include "security/settings_store.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeAccountService;
using testing::TestApp;

std::size_t count_events(TestApp& test, const Json& payload) {
  test.ui().run_pending();
  std::size_t n = 0;
  for (const auto& event : test.window().events()) n += event.name == "login_complete" && event.payload == payload;
  return n;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(SessionWatch, ChecksTwiceAtOnceThenPerPeriodAndCatchesUpAfterASlowCheck) {
  reset_ping_values();
  FakeAccountService service;
  service.ping_delays = {0ms, 0ms, 700ms};  // the third check outlasts two periods
  TestApp test(Json{{"account_service_url", service.url()}});
  ASSERT_TRUE(security::write_settings({{"access_token", "good"}}, test.app()));
  ping_retry_count().store(4);

  const auto period = 300ms;
  const auto started = Clock::now();
  auto watch = start_session_watch(test.app(), period);
  ASSERT_TRUE(wait_for([&] { return service.count("/oauth/ping") >= 6; }));
  watch->stop();

  auto pings = service.requests();
  auto gap = [&](std::size_t later, std::size_t earlier) { return pings[later].started - pings[earlier].ended; };
  // Ticks never come early; upper bounds are loose for a loaded machine.
  EXPECT_LT(gap(1, 0), 150ms);                        // the first tick is due at once
  EXPECT_GE(pings[2].started - started, period);      // then the period
  EXPECT_LT(gap(3, 2), 150ms);                        // ticks missed during the slow check come
  EXPECT_LT(gap(4, 3), 150ms);                        // right after it, one per missed period,
  EXPECT_GE(pings[5].started - started, 4 * period);  // and then the schedule goes on
  EXPECT_EQ(ping_retry_count().load(), 0u);
  EXPECT_GE(count_events(test, "{\n  \"name\": \"Ann\",\n  \"id\": 7\n}"), 6u);
}

TEST(SessionWatch, PausesAfterTenMissesAndResumesOnReset) {
  reset_ping_values();
  TestApp test(Json{{"account_service_url", "http://127.0.0.1:" + std::to_string(testing::closed_port())}});
  ASSERT_TRUE(security::write_settings({{"access_token", "good"}}, test.app()));

  auto watch = start_session_watch(test.app(), 20ms);
  ASSERT_TRUE(wait_for([] { return !session_check_enabled().load(); }));
  auto paused_at = watch->ticks();
  ASSERT_TRUE(wait_for([&] { return watch->ticks() >= paused_at + 5; }));  // ticks go on, checks do not
  EXPECT_EQ(ping_retry_count().load(), 10u);
  EXPECT_EQ(count_events(test, "rmq_connect_error"), 10u);

  EXPECT_TRUE(test.call("reset_ping_values").ok);
  ASSERT_TRUE(wait_for([&] { return count_events(test, "rmq_connect_error") >= 13; }));
  watch->stop();
  EXPECT_GE(ping_retry_count().load(), 3u);
  reset_ping_values();
}

TEST(SessionWatch, ASignedInCheckClearsTheCountAndMissesOfEveryKindCount) {
  FakeAccountService service;
  TestApp test(Json{{"account_service_url", service.url()}});
  reset_ping_values();
  ping_retry_count().store(9);
  run_session_check(test.app());  // no token: a miss, and the tenth
  EXPECT_EQ(ping_retry_count().load(), 10u);
  EXPECT_FALSE(session_check_enabled().load());
  run_session_check(test.app());  // paused: nothing happens
  EXPECT_EQ(ping_retry_count().load(), 10u);

  reset_ping_values();
  ASSERT_TRUE(security::write_settings({{"access_token", "good"}}, test.app()));
  ping_retry_count().store(5);
  run_session_check(test.app());
  EXPECT_EQ(ping_retry_count().load(), 0u);
  EXPECT_TRUE(session_check_enabled().load());
}

}  // namespace
}  // namespace kestrafin::account
