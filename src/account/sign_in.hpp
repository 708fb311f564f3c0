#pragma once

// Sign-in to the account service: OAuth 2.0 authorization code with PKCE (S256) through the
// system browser and the loopback callback server.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/result.hpp"
#include "security/auth_state.hpp"

namespace kestrafin::account {

inline constexpr std::string_view authorized_page = "Authorized! open app to continue.";
inline constexpr std::string_view unauthorized_page = "un_authorized";
inline constexpr std::string_view state_mismatch_line = "Suspected Man in the Middle attack!";

// Opens an address in the user's browser. The program uses xdg-open (an argument vector,
// never a shell); a test registers its own as managed state to play the browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Success when the browser was started, else the system's error text.
  virtual Result<void> open(const std::string& url) = 0;
};

class SystemUrlOpener final : public UrlOpener {
 public:
  Result<void> open(const std::string& url) override;
};

// The managed UrlOpener of `app`, else the system's.
std::shared_ptr<UrlOpener> url_opener(const AppHandle& app);

// The authorize address with response_type, client_id, state, code_challenge,
// code_challenge_method, redirect_uri and scope, in that order.
std::optional<std::string> authorize_address(const security::AuthState& auth);

// Whether two secrets are equal, in time that depends only on their lengths.
bool same_secret(std::string_view a, std::string_view b);

// The token answer as stored: access_token, token_type ("bearer" for any spelling of
// Bearer) and, when sent, expires_in, refresh_token and scope (blank-separated); nullopt
// when the body is not a token answer.
std::optional<Json> token_answer_to_store(const Json& body);

enum class ExchangeFailure { unreachable, refused };

struct ExchangeError {
  ExchangeFailure kind = ExchangeFailure::refused;
  std::string message;
};

// The code exchange at the token address: a form body with the PKCE verifier, HTTP Basic
// client authentication, redirects not followed. The value is the token answer as stored.
Result<Json, ExchangeError> exchange_code(const AppHandle& app, const security::AuthState& auth,
                                          const std::string& code);

// GET /callback: checks the state value, exchanges the code, stores the tokens, re-arms the
// session check and runs the login-state check; returns the text for the browser.
std::string handle_oauth_callback(const AppHandle& app, const std::string& code, const std::string& state);

// The authenticate command: signs out, starts the callback server (once per process) and
// opens the authorize address in the browser.
Outcome authenticate(const AppHandle& app);

}  // namespace kestrafin::account
