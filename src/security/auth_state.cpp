/*
 * Prepares what a PKCE sign-in needs before its first request. make_auth_state opens the loopback
 * listener, puts its port into the redirect URL, builds the client from the configuration and
 * hands both to an AuthState. The secrets come later, from whichever getter runs first, and then
 * stay fixed. The socket stays in the state until take_listener gives it away.
 */
#include "security/auth_state.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/base64.hpp"
#include "security/crypto.hpp"

namespace kestrafin::security {
namespace {

// errno is read here, so call this directly after the failed call, before anything else can
// overwrite it.
[[noreturn]] void throw_socket_error(const char* step) {
  throw std::system_error(errno, std::system_category(),
                          std::string("cannot open the sign-in callback socket on 127.0.0.1 (") + step + ")");
}

}  // namespace

AuthState::AuthState(std::shared_ptr<const OAuthClient> client, LoopbackListener listener)
    : oauth_client(std::move(client)),
      redirect_addr(std::move(listener.address)),
      redirect_port(listener.port),
      listener_(std::move(listener.socket)) {}

// The delegated constructor leaves the secrets unset and the body fills them in. A null pair
// counts as not given: the first read then draws both values and replaces csrf too.
AuthState::AuthState(std::shared_ptr<const OAuthClient> client, std::shared_ptr<const PkcePair> pair, std::string csrf,
                     LoopbackListener listener)
    : AuthState(std::move(client), std::move(listener)) {
  pkce_pair_ = std::move(pair);
  csrf_token_ = std::move(csrf);
}

void AuthState::draw_secrets() const {
  std::call_once(secrets_once_, [this] {
    if (pkce_pair_) return;  // given at construction
    auto pair = std::make_shared<const PkcePair>(make_pkce_pair());
    csrf_token_ = make_csrf_token();
    // Stored last because a set pair marks both secrets as present. If make_csrf_token throws,
    // call_once lets the next reader try again, and a pair stored earlier would make that try stop
    // with an empty token.
    pkce_pair_ = std::move(pair);
  });
}

const std::shared_ptr<const PkcePair>& AuthState::pkce_pair() const {
  draw_secrets();
  return pkce_pair_;
}

const std::string& AuthState::csrf_token() const {
  draw_secrets();
  return csrf_token_;
}

int AuthState::take_listener() {
  std::lock_guard lock(listener_mutex_);
  return listener_.release();
}

LoopbackListener pick_loopback_address() {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) throw_socket_error("socket");
  // Lets the callback server rebind quickly after a restart; SO_REUSEPORT stays off so no
  // other process can bind the same port beside us.
  int on = 1;
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) throw_socket_error("SO_REUSEADDR");

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port. The 0 stays in this struct, so getsockname below has
  // to fetch the real number.
  address.sin_port = 0;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw_socket_error("bind");
  if (::listen(socket.get(), SOMAXCONN) != 0) throw_socket_error("listen");

  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) throw_socket_error("getsockname");

  LoopbackListener listener;
  listener.port = ntohs(bound.sin_port);
  listener.address = "127.0.0.1:" + std::to_string(listener.port);
  listener.socket = std::move(socket);
  return listener;
}

std::string join_absolute_path(std::string_view base, std::string_view path) {
  std::size_t authority = base.find("://");
  authority = authority == std::string_view::npos ? 0 : authority + 3;
  std::size_t end = base.find_first_of("/?#", authority);
  std::string_view origin = base.substr(0, end);
  return std::string(origin) + std::string(path);
}

OAuthClient build_oauth_client(const Config& config, std::string redirect_url) {
  std::string service = config.text("account_service_url");
  OAuthClient client;
  client.client_id = config.text("oauth_client_id");
  client.client_secret = config.text("oauth_client_secret");
  client.authorize_url = join_absolute_path(service, "/oauth/authorize");
  client.token_url = join_absolute_path(service, "/oauth/token");
  client.redirect_url = std::move(redirect_url);
  return client;
}

// S256 hashes the verifier's base64url text, not the random bytes behind it.
std::string pkce_challenge(std::string_view verifier) { return base64url_encode(sha256(verifier)); }

PkcePair make_pkce_pair() {
  PkcePair pair;
  pair.verifier = base64url_encode(random_bytes(32));
  pair.challenge = pkce_challenge(pair.verifier);
  return pair;
}

std::string make_csrf_token() { return base64url_encode(random_bytes(16)); }

std::shared_ptr<AuthState> make_auth_state(const Config& config) {
  LoopbackListener listener = pick_loopback_address();
  std::string redirect_url = "http://" + listener.address + "/callback";
  auto client = std::make_shared<const OAuthClient>(build_oauth_client(config, std::move(redirect_url)));
  return std::make_shared<AuthState>(std::move(client), std::move(listener));
}

}  // namespace kestrafin::security
