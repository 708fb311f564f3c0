#pragma once

// The login-state check: is the sign-in in the settings file still accepted by the account
// service? One run asks the service's ping endpoint, renews the tokens once when the
// access token is refused, keeps the settings file in line, tells every window through
// `login_complete` and returns a status word. Runs never fail: every outcome is a word.

#include <optional>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/json.hpp"
#include "protocol/events.gen.hpp"

namespace kestrafin::account {

inline constexpr std::string_view status_authorized = "rmq_authorized";
inline constexpr std::string_view status_unauthorized = "rmq_unauthorized";
inline constexpr std::string_view status_connect_error = "rmq_connect_error";
inline constexpr std::string_view status_skip_check = "rmq_skip_check";

inline constexpr std::string_view login_complete_event = events::login_complete;
inline constexpr std::string_view login_skip_payload = "skip";

// Configuration switch: "true" sends the renewal's fields in the address's query, for a
// service that reads only the query; otherwise they travel as a form body, where servers
// and proxies do not log them.
inline constexpr std::string_view renewal_in_query_key = "account_token_renewal_in_query";

// The whole check. `allow_retry`: a refused token is tolerated while ping_retry_count is at
// most 2 ("skip", settings kept when the renewal fails).
std::string verify_login(const AppHandle& app, bool allow_retry);

// One question to the ping endpoint with its event. `quiet` silences only the event of a
// plain refusal.
std::string ping_session(const AppHandle& app, bool quiet, bool allow_retry);

// One renewal request; the answer's JSON, or nullopt for every failure (no answer, a
// status outside 2xx, a body that is not JSON or is null).
std::optional<Json> refresh_access_token(const AppHandle& app, std::string_view access_token,
                                         std::string_view refresh_token);

// The `login_complete` text of a signed-in user: two-space indented JSON, members in the
// order the service sent them.
std::string user_text(const Json& user);

// `access_token` / `refresh_token` of the stored settings; empty when missing or not text.
std::string stored_text(const Json& settings, std::string_view key);

}  // namespace kestrafin::account
