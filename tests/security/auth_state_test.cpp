/*
 * Checks the state an OAuth login with PKCE runs on: the verifier and its challenge, the CSRF
 * token, the client's addresses and a loopback listener that is opened together with the state.
 * Two socket helpers probe the port from outside, one as a client and one as a competing server.
 * The order in the listener test matters: the port is probed while the state still owns it, then
 * the descriptor is taken, and the probe's own connection is accepted from it.
 */
#include "security/auth_state.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "app/startup.hpp"
#include "support/test_app.hpp"

namespace kestrafin::security {
namespace {

// The match must cover the whole text, so padding, "+" and "/" are refused. Empty text passes,
// which is why callers check the length as well.
bool is_base64url(const std::string& text) { return std::regex_match(text, std::regex("[A-Za-z0-9_-]*")); }

// Connects to 127.0.0.1:port; true when the connection is accepted by a listener.
bool can_connect(std::uint16_t port) {
  UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // connect returns 0 once the kernel has queued the connection in the listener's backlog, so
  // nobody needs to have called accept yet.
  return ::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Both reuse options are set to make the attempt as permissive as possible. On Linux, sockets
// share a port through SO_REUSEPORT only if each of them set it, so a refusal here means that the
// holder did not.
bool can_bind(std::uint16_t port) {
  UniqueFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int on = 1;
  ::setsockopt(other.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(other.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return ::bind(other.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST(Pkce, ChallengeIsS256OfTheVerifier) {
  // Computed independently: unpadded base64url of the verifier's SHA-256.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mJ92IZLaO9kM6-aGT0yY_Os-n4AIqk"),
            "MUzG_wv3w89LRVmE0fi9yub8XPWN7CCkDieafE3lohY");
  PkcePair pair = make_pkce_pair();
  // Unpadded base64url takes 43 characters for 32 bytes (256 bits / 6, rounded up), and the 22 of
  // the CSRF token below correspond to 16 bytes.
  EXPECT_EQ(pair.verifier.size(), 43u);
  EXPECT_TRUE(is_base64url(pair.verifier));
  EXPECT_EQ(pair.challenge, pkce_challenge(pair.verifier));
  EXPECT_NE(make_pkce_pair().verifier, pair.verifier);
  std::string csrf = make_csrf_token();
  EXPECT_EQ(csrf.size(), 22u);
  EXPECT_TRUE(is_base64url(csrf));
  EXPECT_NE(make_csrf_token(), csrf);
}

TEST(OAuthClientData, AddressesComeFromTheAccountService) {
  // Pairs a configured address with the origin expected from it. Scheme, host and port survive,
  // while a trailing slash, a path or a query is dropped before the OAuth paths are added.
  const std::vector<std::pair<std::string, std::string>> bases = {
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"https://api.example.test/", "https://api.example.test"},
      {"https://api.example.test/v2/base?x=1", "https://api.example.test"},
  };
  for (const auto& [base, origin] : bases) {
    Config config = Config::built_in().with(Json{
        {"account_service_url", base}, {"oauth_client_id", "client-id"}, {"oauth_client_secret", "client-secret"}});
    OAuthClient client = build_oauth_client(config, "http://127.0.0.1:4321/callback");
    EXPECT_EQ(client.authorize_url, origin + "/oauth/authorize") << base;
    EXPECT_EQ(client.token_url, origin + "/oauth/token") << base;
    EXPECT_EQ(client.client_id, "client-id");
    EXPECT_EQ(client.client_secret, "client-secret");
    EXPECT_EQ(client.redirect_url, "http://127.0.0.1:4321/callback");
  }
}

TEST(AuthStateTest, HoldsTheLoopbackListenerUntilTheCallbackServerTakesIt) {
  auto state = make_auth_state(Config::built_in());
  // The port is known only at run time, so the address and the redirect URL are compared with it
  // and not with fixed text.
  ASSERT_GT(state->redirect_port, 0);
  EXPECT_EQ(state->redirect_addr, "127.0.0.1:" + std::to_string(state->redirect_port));
  EXPECT_EQ(state->oauth_client->redirect_url, "http://" + state->redirect_addr + "/callback");
  EXPECT_EQ(state->oauth_client->authorize_url, "https://api.kestrafin.com/oauth/authorize");
  EXPECT_EQ(state->pkce_pair()->challenge, pkce_challenge(state->pkce_pair()->verifier));
  EXPECT_EQ(state->csrf_token().size(), 22u);

  EXPECT_FALSE(can_bind(state->redirect_port)) << "nobody else can take the port, even with SO_REUSEPORT";
  EXPECT_TRUE(can_connect(state->redirect_port)) << "already listening";

  UniqueFd listener(state->take_listener());
  ASSERT_GE(listener.get(), 0);
  EXPECT_EQ(state->take_listener(), -1) << "handed over once only";
  // accept would block on an empty backlog; the successful can_connect above is what guarantees a
  // waiting connection.
  UniqueFd accepted(::accept(listener.get(), nullptr, nullptr));
  EXPECT_GE(accepted.get(), 0) << "the earlier connection waits in the backlog";

  // The first listener is still open at this point, so the second state cannot be given the same
  // port.
  auto other = make_auth_state(Config::built_in());
  EXPECT_NE(other->redirect_port, state->redirect_port);
  EXPECT_NE(other->csrf_token(), state->csrf_token());
  EXPECT_NE(other->pkce_pair()->verifier, state->pkce_pair()->verifier);
}

TEST(AuthStateTest, StartUpRegistersIt) {
  testing::TempDir home;
  // HOME points into a temporary folder, which keeps the start-up away from the real user's files.
  auto app = create_app(fixed_environment({{"HOME", home.path().string()}}), std::make_shared<QueueUiExecutor>());
  auto state = app.try_state<AuthState>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(can_connect(state->redirect_port));
  app.runtime().shutdown();
}

}  // namespace
}  // namespace kestrafin::security
