// The login-state check against an account service in the test process.

#include <gtest/gtest.h>

#include <filesystem>

#include "account/fake_account_service.hpp"
#include "account/login_check.hpp"
#include "core/session_state.hpp"
#include "net/url.hpp"
#include "security/settings_store.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

using testing::FakeAccountService;
using testing::Renewal;
using testing::TestApp;

std::vector<Json> login_events(TestApp& test) {
  test.ui().run_pending();
  std::vector<Json> payloads;
  for (const auto& event : test.window().events()) {
    if (event.name == "login_complete") payloads.push_back(event.payload);
  }
  return payloads;
}

const char* const user_payload = "{\n  \"name\": \"Ann\",\n  \"id\": 7\n}";

enum class After { unchanged, deleted, renewed };

TEST(VerifyLogin, FollowsTheStateAndEventTable) {
  struct Row {
    const char* name;
    const char* stored_token;  // nullptr: no settings file
    Renewal renewal;
    bool allow_retry;
    std::uint64_t retry_count;
    std::vector<Json> events;
    const char* status;
    After after;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"no token", nullptr, Renewal::fails, false, 0, {"rmq_unauthorized", "rmq_unauthorized"}, "rmq_unauthorized", After::deleted},
      {"accepted", "good", Renewal::fails, false, 0, {user_payload}, "rmq_authorized", After::unchanged},
      {"refused, renewed", "stale", Renewal::good, false, 0, {user_payload}, "rmq_authorized", After::renewed},
      {"refused, renewal fails", "stale", Renewal::fails, false, 0, {"rmq_unauthorized"}, "rmq_unauthorized", After::deleted},
      {"refused, renewal null", "stale", Renewal::null_body, false, 0, {"rmq_unauthorized"}, "rmq_unauthorized", After::deleted},
      {"refused, renewal not json", "stale", Renewal::not_json, false, 0, {"rmq_unauthorized"}, "rmq_unauthorized", After::deleted},
      {"tolerated, renewal fails", "stale", Renewal::fails, true, 2, {"skip"}, "rmq_skip_check", After::unchanged},
      {"tolerated, renewed", "stale", Renewal::good, true, 0, {"skip", user_payload}, "rmq_authorized", After::renewed},
      {"tolerated twice", "stale", Renewal::still_refused, true, 1, {"skip", "skip"}, "rmq_skip_check", After::renewed},
      {"count 3 is not tolerated", "stale", Renewal::fails, true, 3, {"rmq_unauthorized"}, "rmq_unauthorized", After::deleted},
      {"captive portal page", "portal", Renewal::fails, false, 0, {"rmq_connect_error"}, "rmq_connect_error", After::unchanged},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeAccountService service;
    service.renewal = row.renewal;
    TestApp test(Json{{"account_service_url", service.url() + "/ignored/base"}});
    const Json stored = row.stored_token ? Json{{"access_token", row.stored_token}, {"refresh_token", "r1"}} : Json();
    if (row.stored_token) {
      ASSERT_TRUE(security::write_settings(stored, test.app()));
    }
    ping_retry_count().store(row.retry_count);

    EXPECT_EQ(verify_login(test.app(), row.allow_retry), row.status);
    EXPECT_EQ(login_events(test), row.events);
    Json after = security::read_settings(test.app());
    switch (row.after) {
      case After::unchanged:
        EXPECT_EQ(after, stored);
        break;
      case After::deleted:
        EXPECT_FALSE(std::filesystem::exists(security::settings_path(test.app())));
        break;
      case After::renewed:
        EXPECT_EQ(after.value("access_token", ""), row.renewal == Renewal::good ? "renewed" : "also-refused");
        EXPECT_FALSE(after.contains("refresh_token"));  // the answer replaces the record whole
        break;
    }
    EXPECT_EQ(ping_retry_count().load(), row.retry_count);  // only read here
  }
  ping_retry_count().store(0);
}

TEST(VerifyLogin, RenewalSendsItsFieldsAsAFormBodyUnlessConfigured) {
  for (bool in_query : {false, true}) {
    FakeAccountService service;
    Json config = {
        {"account_service_url", service.url()}, {"oauth_client_id", "client id"}, {"oauth_client_secret", "s3cret/+"}};
    if (in_query) config["account_token_renewal_in_query"] = "true";
    TestApp test(config);
    ASSERT_TRUE(security::write_settings({{"access_token", "stale"}}, test.app()));

    EXPECT_EQ(verify_login(test.app(), false), "rmq_unauthorized");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);  // the quiet check, the renewal; the second check finds no token
    const auto& renewal = requests[1];
    EXPECT_EQ(renewal.path, "/oauth/token");
    EXPECT_EQ(renewal.authorization, "Bearer stale");
    const std::string fields = "grant_type=refresh_token&refresh_token=&client_id=client+id&client_secret=s3cret%2F%2B";
    if (in_query) {
      // The address's query is normalised by the URL parser (lower-case escapes): compare decoded.
      EXPECT_EQ(net::form_decode(renewal.target.substr(renewal.target.find('?') + 1)), net::form_decode(fields));
      EXPECT_EQ(renewal.body, "");
    } else {
      EXPECT_EQ(renewal.target, "/oauth/token");
      EXPECT_EQ(renewal.body, fields);
    }
  }
}

TEST(VerifyLogin, UnreachableServiceIsAConnectErrorWithoutRenewal) {
  TestApp test(Json{{"account_service_url", "http://127.0.0.1:" + std::to_string(testing::closed_port())}});
  const Json stored = {{"access_token", "good"}};
  ASSERT_TRUE(security::write_settings(stored, test.app()));
  EXPECT_EQ(verify_login(test.app(), true), "rmq_connect_error");
  EXPECT_EQ(login_events(test), std::vector<Json>{"rmq_connect_error"});
  EXPECT_EQ(security::read_settings(test.app()), stored);
}

TEST(SessionCommands, PingAnswersTheWordAndLogOutSignsOut) {
  FakeAccountService service;
  service.renewal = Renewal::fails;
  TestApp test(Json{{"account_service_url", service.url()}});
  ASSERT_TRUE(security::write_settings({{"access_token", "stale"}}, test.app()));
  ping_retry_count().store(1);

  auto tolerated = test.call("ping", {{"allowRetry", true}});
  ASSERT_TRUE(tolerated.ok);
  EXPECT_EQ(tolerated.value, "rmq_skip_check");
  EXPECT_EQ(ping_retry_count().load(), 1u);
  EXPECT_EQ(test.call("ping", {{"allowRetry", false}}).value, "rmq_unauthorized");
  EXPECT_EQ(ping_retry_count().load(), 1u);
  EXPECT_EQ(test.call("ping", Json::object()).error,
            "invalid args `allowRetry` for command `ping`: command ping missing required key allowRetry");

  ASSERT_TRUE(security::write_settings({{"access_token", "good"}}, test.app()));
  EXPECT_EQ(test.call("ping", {{"allowRetry", false}}).value, "rmq_authorized");
  auto logged_out = test.call("log_out");
  ASSERT_TRUE(logged_out.ok);
  EXPECT_TRUE(logged_out.value.is_null());
  EXPECT_FALSE(std::filesystem::exists(security::settings_path(test.app())));
  EXPECT_EQ(login_events(test).back(), "rmq_unauthorized");
  EXPECT_TRUE(test.call("log_out").ok);  // nothing left to delete
  ping_retry_count().store(0);
}

}  // namespace
}  // namespace kestrafin::account
