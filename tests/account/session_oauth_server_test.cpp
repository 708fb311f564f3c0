// The whole sign-in loop against a real OAuth 2.0 server that checks the PKCE verifier:
// the npm package oauth2-mock-server (installed by scripts/install-deps) behind a small
// wrapper that serves "/oauth/authorize", "/oauth/token" and "/oauth/ping" on 127.0.0.1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "account/login_check.hpp"
#include "account/sign_in.hpp"
#include "account/test_browser.hpp"
#include "core/session_state.hpp"
#include "security/auth_state.hpp"
#include "security/settings_store.hpp"
#include "support/node_stand_in.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestApp;
using testing::TestBrowser;

std::optional<fs::path> find_existing(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (!candidate.empty() && fs::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// The wrapper under node, started by this test and ended by its pid.
class OAuthServer {
 public:
  OAuthServer(const fs::path& node, const fs::path& package)
      : server_("the OAuth server", node.string(),
                std::string(KESTRAFIN_SOURCE_DIR) + "/tests/account/oauth_mock/server.mjs", {package.string()}) {}
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

 private:
  testing::NodeStandIn server_;
};

struct Tools {
  fs::path node;
  fs::path package;
};

std::optional<Tools> find_tools() {
  const char* configured = std::getenv("KESTRAFIN_OAUTH2_MOCK_SERVER");
  auto package =
      find_existing({configured ? fs::path(configured) : fs::path(), "/usr/lib/node_modules/oauth2-mock-server",
                     "/usr/local/lib/node_modules/oauth2-mock-server"});
  auto node = find_existing({"/usr/bin/node", "/usr/local/bin/node"});
  if (!package || !node) return std::nullopt;
  return Tools{*node, *package};
}

bool wait_for_event(TestApp& test, std::size_t count) {
  return test.ui().run_until(
      [&] {
        std::size_t seen = 0;
        for (const auto& event : test.window().events()) seen += event.name == "login_complete";
        return seen >= count;
      },
      20s);
}

TEST(OAuthServerLoop, SignsInRenewsAndRefusesAWrongVerifier) {
  auto tools = find_tools();
  if (!tools) GTEST_SKIP() << "node or oauth2-mock-server missing: run scripts/install-deps";
  OAuthServer server(tools->node, tools->package);
  reset_ping_values();

  TestApp test(Json{{"account_service_url", server.url()}});
  auto auth = security::make_auth_state(test.app().config());
  auto browser = std::make_shared<TestBrowser>();
  test.app().manage(auth);
  test.app().manage<UrlOpener>(browser);

  ASSERT_TRUE(test.call("authenticate").ok);
  ASSERT_TRUE(wait_for_event(test, 1));
  browser->join();
  EXPECT_EQ(browser->pages(), std::vector<std::string>{"Authorized! open app to continue."});
  ASSERT_EQ(test.window().events().size(), 1u);
  EXPECT_EQ(test.window().events()[0].payload, "{\n  \"name\": \"John Doe\",\n  \"email\": \"johndoe@example.com\"\n}");

  Json stored = security::read_settings(test.app());
  std::vector<std::string> keys;
  for (const auto& [key, value] : stored.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "token_type", "expires_in", "refresh_token", "scope"}));
  EXPECT_EQ(stored["token_type"], "bearer");
  EXPECT_TRUE(stored["expires_in"].is_number_unsigned());
  EXPECT_EQ(test.call("ping", {{"allowRetry", false}}).value, "rmq_authorized");

  // A refused access token is renewed with the stored refresh token.
  stored["access_token"] = "expired";
  ASSERT_TRUE(security::write_settings(stored, test.app()));
  EXPECT_EQ(verify_login(test.app(), false), "rmq_authorized");
  Json renewed = security::read_settings(test.app());
  EXPECT_NE(renewed.value("access_token", "expired"), "expired");

  // A verifier that does not match the challenge sent to the authorize address is refused.
  TestApp other(Json{{"account_service_url", server.url()}});
  auto genuine = security::make_auth_state(other.app().config());
  auto forged_pair = std::make_shared<const security::PkcePair>(
      security::PkcePair{security::make_pkce_pair().verifier, genuine->pkce_pair()->challenge});
  security::LoopbackListener listener;
  listener.socket = UniqueFd(genuine->take_listener());
  listener.port = genuine->redirect_port;
  listener.address = genuine->redirect_addr;
  auto forged = std::make_shared<security::AuthState>(genuine->oauth_client, forged_pair, genuine->csrf_token(),
                                                      std::move(listener));
  auto other_browser = std::make_shared<TestBrowser>();
  other.app().manage(forged);
  other.app().manage<UrlOpener>(other_browser);
  ASSERT_TRUE(other.call("authenticate").ok);
  ASSERT_TRUE(wait_for_event(other, 1));
  other_browser->join();
  EXPECT_EQ(other_browser->pages(), std::vector<std::string>{"un_authorized"});
  EXPECT_EQ(other.window().events()[0].payload, "rmq_unauthorized");
  EXPECT_FALSE(fs::exists(security::settings_path(other.app())));
}

}  // namespace
}  // namespace kestrafin::account
