// Sign-in: the loopback callback server and the flow against an account service in the
// test process.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "account/callback_server.hpp"
#include "account/fake_account_service.hpp"
#include "account/sign_in.hpp"
#include "account/test_browser.hpp"
#include "core/session_state.hpp"
#include "net/url.hpp"
#include "security/auth_state.hpp"
#include "security/settings_store.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

using namespace std::chrono_literals;
using testing::FakeAccountService;
using testing::TestApp;
using testing::TestBrowser;

TEST(CallbackServer, RouteAndQueryReading) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"GET", "/callback?code=abc==&state=s%2Bt+u", 200, "code=abc== state=s+t u"},
      {"GET", "/callback?state=x&extra=1&code=c", 200, "code=c state=x"},
      {"GET", "http://127.0.0.1:1/callback?code=c&state=x", 200, "code=c state=x"},
      {"GET", "/callback?code=&state=", 200, "code= state="},
      {"GET", "/callback?state=x", 400, "Failed to deserialize query string: missing field `code`"},
      {"GET", "/callback?error=access_denied&state=x", 400, "Failed to deserialize query string: missing field `code`"},
      {"GET", "/callback?code=c", 400, "Failed to deserialize query string: missing field `state`"},
      {"GET", "/callback?code=a&code=b&state=x", 400, "Failed to deserialize query string: duplicate field `code`"},
      {"GET", "/callback/?code=c&state=x", 404, ""},
      {"GET", "/other?code=c&state=x", 404, ""},
      {"POST", "/callback?code=c&state=x", 405, ""},
  };
  int runs = 0;
  CallbackHandler handler = [&](const std::string& code, const std::string& state) {
    ++runs;
    return "code=" + code + " state=" + state;
  };
  int expected_runs = 0;
  for (const auto& c : cases) {
    auto answer = answer_callback_request(c.method, c.target, handler);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.body, c.body) << c.target;
    expected_runs += c.status == 200;
  }
  EXPECT_EQ(runs, expected_runs);
}

TEST(CallbackServer, ServesTheAdoptedListenerWhichNoOneElseCanBind) {
  TestApp test;
  auto listener = security::pick_loopback_address();
  const int port = listener.port;
  CallbackServer server;
  ASSERT_TRUE(server.serve(
      test.app(), [&] { return listener.socket.release(); },
      [](const std::string& code, const std::string& state) { return code + "|" + state; }));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  auto whole = net::Client().send(net::Request::get(base + "/callback?code=abc==&state=x=y"));
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, "abc==|x=y");
  EXPECT_EQ(whole->headers.get("Content-Type"), "text/plain; charset=utf-8");
  auto refused = net::Client().send(net::Request::get(base + "/callback?state=x"));
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "Failed to deserialize query string: missing field `code`");

  // Even a program that asks for port sharing cannot bind the port.
  int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(other);
}

TEST(CallbackServer, StopsAfterItsTimeLimitClosingWaitingConnectionsAndServesTheNextSignIn) {
  TestApp test;
  auto listener = security::pick_loopback_address();
  const std::string address = "http://127.0.0.1:" + std::to_string(listener.port) + "/callback?code=c&state=s";
  int taken = 0;
  auto take = [&] {
    ++taken;
    return listener.socket.release();
  };
  auto handler = [](const std::string& code, const std::string&) { return code; };
  CallbackServer server(200ms);

  ASSERT_TRUE(server.serve(test.app(), take, handler));
  auto first = net::Client().send(net::Request::get(address));
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first->body, "c");

  for (int tries = 0; server.serving() && tries < 100; ++tries) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(server.serving());

  // A browser coming back after the limit waits unanswered; the next sign-in closes it first.
  int stale = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(listener.port);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(stale, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
  timeval limit{2, 0};
  ::setsockopt(stale, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // The next sign-in serves the same port again, with the listener kept.
  ASSERT_TRUE(server.serve(test.app(), take, handler));
  auto again = net::Client().send(net::Request::get(address));
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->body, "c");
  char byte;
  EXPECT_EQ(::recv(stale, &byte, 1, 0), 0);  // closed, not timed out
  ::close(stale);
  EXPECT_EQ(taken, 1);
  EXPECT_FALSE(CallbackServer().serve(
      test.app(), [] { return -1; }, handler));
}

struct SignInFixture {
  explicit SignInFixture(FakeAccountService& service)
      : test(Json{{"account_service_url", service.url()},
                  {"oauth_client_id", "client:id"},
                  {"oauth_client_secret", "se cret"}}),
        browser(std::make_shared<TestBrowser>()) {
    auth = security::make_auth_state(test.app().config());
    test.app().manage(auth);
    test.app().manage<UrlOpener>(browser);
  }

  std::vector<Json> login_events() {
    test.ui().run_pending();
    std::vector<Json> payloads;
    for (const auto& event : test.window().events()) {
      if (event.name == "login_complete") payloads.push_back(event.payload);
    }
    return payloads;
  }

  std::string callback(const std::string& code, const std::string& state) {
    auto response = net::Client().send(net::Request::get(
        net::append_query(auth->oauth_client->redirect_url, {{"code", code}, {"state", state}}).value()));
    return response ? response->body : "error";
  }

  TestApp test;
  std::shared_ptr<security::AuthState> auth;
  std::shared_ptr<TestBrowser> browser;
};

TEST(SignIn, AuthenticateOpensTheAuthorizeAddressAndTheCallbackSignsIn) {
  FakeAccountService service;
  SignInFixture fixture(service);
  ASSERT_TRUE(security::write_settings({{"access_token", "old"}}, fixture.test.app()));
  ping_retry_count().store(10);
  session_check_enabled().store(false);

  auto result = fixture.test.call("authenticate");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.value.is_null());
  fixture.browser->join();

  auto opened = fixture.browser->opened();
  ASSERT_EQ(opened.size(), 1u);
  const auto& auth = *fixture.auth;
  const std::string authorize = service.url() + "/oauth/authorize?";
  ASSERT_TRUE(opened[0].starts_with(authorize)) << opened[0];
  net::QueryPairs expected_query = {
      {"response_type", "code"},         {"client_id", "client:id"},
      {"state", auth.csrf_token()},      {"code_challenge", auth.pkce_pair()->challenge},
      {"code_challenge_method", "S256"}, {"redirect_uri", auth.oauth_client->redirect_url},
      {"scope", "offline_access"}};
  EXPECT_EQ(net::form_decode(opened[0].substr(authorize.size())), expected_query);
  EXPECT_NE(opened[0].find("redirect_uri=http%3a%2f%2f127.0.0.1%3a"), std::string::npos);
  // Signed out from the start, whatever becomes of the sign-in.
  EXPECT_FALSE(std::filesystem::exists(security::settings_path(fixture.test.app())));

  EXPECT_EQ(fixture.callback("the-code", auth.csrf_token()), "Authorized! open app to continue.");
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);  // the exchange, then one session check
  const auto& exchange = requests[0];
  EXPECT_EQ(exchange.path, "/oauth/token");
  EXPECT_EQ(exchange.authorization, "Basic Y2xpZW50JTNBaWQ6c2UrY3JldA==");  // "client%3Aid:se+cret"
  EXPECT_EQ(exchange.body, "grant_type=authorization_code&code=the-code&code_verifier=" + auth.pkce_pair()->verifier +
                               "&redirect_uri=" + net::form_encode_component(auth.oauth_client->redirect_url));
  EXPECT_EQ(requests[1].path, "/oauth/ping");
  EXPECT_EQ(requests[1].authorization, "Bearer good");

  Json stored = security::read_settings(fixture.test.app());
  EXPECT_EQ(stored.dump(), R"({"access_token":"good","token_type":"bearer","expires_in":60,"refresh_token":"r2",)"
                           R"("scope":"offline_access profile"})");
  EXPECT_EQ(ping_retry_count().load(), 0u);
  EXPECT_TRUE(session_check_enabled().load());
  EXPECT_EQ(fixture.login_events(), std::vector<Json>{"{\n  \"name\": \"Ann\",\n  \"id\": 7\n}"});
}

TEST(SignIn, AWrongStateChangesNothing) {
  FakeAccountService service;
  SignInFixture fixture(service);
  fixture.browser->set_follow(false);
  ASSERT_TRUE(fixture.test.call("authenticate").ok);
  ping_retry_count().store(4);
  const std::string& token = fixture.auth->csrf_token();
  std::string changed = token;
  changed[3] = changed[3] == 'A' ? 'B' : 'A';

  for (const std::string& state : {changed, token.substr(0, token.size() - 1), token + "x", std::string()}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fixture.callback("code", state), "un_authorized");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Suspected Man in the Middle attack!\n");
  }
  EXPECT_EQ(service.requests().size(), 0u);
  EXPECT_TRUE(fixture.login_events().empty());
  EXPECT_FALSE(std::filesystem::exists(security::settings_path(fixture.test.app())));
  EXPECT_EQ(ping_retry_count().load(), 4u);
  ping_retry_count().store(0);
}

TEST(SignIn, AFailedExchangeStoresNothingAndSaysSo) {
  struct Case {
    int status;
    const char* body;
  };
  const Case cases[] = {
      {400, R"({"error":"invalid_grant"})"},
      {200, ""},
      {200, "not json"},
      {200, R"({"token_type":"bearer"})"},
      {200, R"({"access_token":"a","token_type":"bearer","expires_in":"soon"})"},
      {201, R"({"access_token":"a","token_type":"bearer"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeAccountService service;
    service.exchange_status = c.status;
    service.exchange_body = c.body;
    SignInFixture fixture(service);
    fixture.browser->set_follow(false);
    ASSERT_TRUE(fixture.test.call("authenticate").ok);
    EXPECT_EQ(fixture.callback("code", fixture.auth->csrf_token()), "un_authorized");
    EXPECT_EQ(service.count("/oauth/ping"), 0u);
    EXPECT_FALSE(std::filesystem::exists(security::settings_path(fixture.test.app())));
    EXPECT_EQ(fixture.login_events(), std::vector<Json>{"rmq_unauthorized"});
  }
}

TEST(SignIn, ASecondAuthenticateReusesTheRunningServer) {
  FakeAccountService service;
  SignInFixture fixture(service);
  fixture.browser->set_follow(false);
  ASSERT_TRUE(fixture.test.call("authenticate").ok);
  ASSERT_TRUE(security::write_settings({{"access_token", "good"}}, fixture.test.app()));
  ASSERT_TRUE(fixture.test.call("authenticate").ok);
  EXPECT_FALSE(std::filesystem::exists(security::settings_path(fixture.test.app())));
  auto opened = fixture.browser->opened();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], opened[1]);
  EXPECT_EQ(fixture.callback("code", fixture.auth->csrf_token()), "Authorized! open app to continue.");
}

TEST(SignIn, WithoutSignInStateAuthenticateFailsClearly) {
  TestApp test;
  test.app().manage<UrlOpener>(std::make_shared<TestBrowser>());
  auto result = test.call("authenticate");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("sign-in is not available"), std::string::npos);
}

TEST(SignIn, PkceChallengeKnownAnswer) {
  // RFC 7636 appendix B.
  EXPECT_EQ(security::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace kestrafin::account
