#pragma once

// The process-wide sign-in state, built once at start-up and read by the sign-in flow: the
// OAuth client of the account service, the PKCE pair, the CSRF state value and the loopback
// address of the callback server. The loopback listener that picked the address stays open
// here until the callback server takes it over, so no other program can take the port in
// between. The two secrets are drawn when first read: drawing them starts the crypto
// library's random generator, which a run that never signs in should not wait for.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/unique_fd.hpp"

namespace kestrafin::security {

// The OAuth 2.0 client of the account service. The client authenticates at the token
// address by HTTP Basic (identifier and secret, each form-urlencoded, as user and password).
struct OAuthClient {
  std::string client_id;
  std::string client_secret;
  std::string authorize_url;  // account_service_url with the path "/oauth/authorize"
  std::string token_url;      // account_service_url with the path "/oauth/token"
  std::string redirect_url;   // "http://127.0.0.1:PORT/callback"
};

// PKCE (RFC 7636) with the S256 method.
struct PkcePair {
  static constexpr std::string_view challenge_method = "S256";
  std::string verifier;   // 43 characters: unpadded base64url of 32 random bytes
  std::string challenge;  // unpadded base64url of SHA-256 of the verifier
};

// A TCP listener on 127.0.0.1 with a port the system chose.
struct LoopbackListener {
  UniqueFd socket;
  std::uint16_t port = 0;
  std::string address;  // "127.0.0.1:PORT"
};

class AuthState {
 public:
  // With fresh secrets, drawn when first read.
  AuthState(std::shared_ptr<const OAuthClient> oauth_client, LoopbackListener listener);
  // With the given secrets.
  AuthState(std::shared_ptr<const OAuthClient> oauth_client, std::shared_ptr<const PkcePair> pkce_pair,
            std::string csrf_token, LoopbackListener listener);
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  const std::shared_ptr<const OAuthClient> oauth_client;
  const std::string redirect_addr;  // "127.0.0.1:PORT"
  const std::uint16_t redirect_port;

  // The same values for the life of the state. Safe from any thread; throws when the random
  // generator fails.
  const std::shared_ptr<const PkcePair>& pkce_pair() const;
  const std::string& csrf_token() const;  // 22 characters: unpadded base64url of 16 random bytes

  // Hands the listening socket (bound to redirect_addr, listening, SO_REUSEADDR set) to
  // the callback server: the first call gets the descriptor and owns it from then on;
  // every later call gets -1. Safe from any thread.
  int take_listener();

 private:
  void draw_secrets() const;

  mutable std::once_flag secrets_once_;
  mutable std::shared_ptr<const PkcePair> pkce_pair_;
  mutable std::string csrf_token_;
  std::mutex listener_mutex_;
  UniqueFd listener_;
};

// Binds a TCP listener to 127.0.0.1:0 (SO_REUSEADDR only), starts listening and reads the
// port the system chose. Throws std::system_error naming the socket error on failure.
LoopbackListener pick_loopback_address();

// The OAuth client of the account service for the given redirect address.
OAuthClient build_oauth_client(const Config& config, std::string redirect_url);

// A fresh PKCE pair from 32 random bytes.
PkcePair make_pkce_pair();

// The S256 challenge of a verifier.
std::string pkce_challenge(std::string_view verifier);

// A fresh CSRF state value from 16 random bytes.
std::string make_csrf_token();

// `base` (scheme and authority) with its path, query and fragment replaced by `path`.
std::string join_absolute_path(std::string_view base, std::string_view path);

// Builds the sign-in state: loopback listener, redirect address, OAuth client (the PKCE pair
// and the CSRF value follow on first read). Throws with a clear text when no loopback port
// can be bound; start-up ends then.
std::shared_ptr<AuthState> make_auth_state(const Config& config);

}  // namespace kestrafin::security
