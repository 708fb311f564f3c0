/*
 * Asks the account service whether the stored access token still holds, and turns each outcome
 * into a status word and usually a window event. verify_login drives it: a quiet ping, then one
 * token renewal if that ping did not settle the matter, then a second ping. The steps are linked
 * through the settings store, not through arguments: ping_session reads the token afresh, so the
 * renewed tokens must be written, or the settings deleted, before the second ping. The retry
 * counter is only read here.
 */
#include "account/login_check.hpp"

#include "account/net_settings.hpp"
#include "core/session_state.hpp"
#include "net/http.hpp"
#include "security/settings_store.hpp"

namespace kestrafin::account {
namespace {

// Wraps the text as a JSON string, so even a user record reaches the windows as one string and not
// as an object.
void tell_windows(const AppHandle& app, std::string_view payload) {
  app.emit(login_complete_event, Json(std::string(payload)));
}

// An address on the account service; a path replaces any path of the configured base.
std::optional<std::string> service_address(const AppHandle& app, std::string_view path) {
  auto address = net::resolve_reference(app.config().text("account_service_url"), path);
  if (!address) return std::nullopt;
  return *address;
}

// Accepts the boolean true or exactly the text "true"; a missing key, 1 or "True" leaves the
// fields in the form body.
bool renewal_in_query(const AppHandle& app) {
  const auto& values = app.config().values();
  auto it = values.find(std::string(renewal_in_query_key));
  if (it == values.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_string() && it->get<std::string>() == "true");
}

}  // namespace

std::string stored_text(const Json& settings, std::string_view key) {
  if (!settings.is_object()) return {};
  auto it = settings.find(std::string(key));
  if (it == settings.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Invalid UTF-8 in the record is replaced, since dump would otherwise throw on it.
std::string user_text(const Json& user) { return user.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string ping_session(const AppHandle& app, bool quiet, bool allow_retry) {
  const std::string access_token = stored_text(security::read_settings(app), "access_token");
  // Nothing is sent without a token, and `quiet` does not silence this event.
  if (access_token.empty()) {
    tell_windows(app, status_unauthorized);
    return std::string(status_unauthorized);
  }

  auto address = service_address(app, "/oauth/ping");
  if (!address) {
    tell_windows(app, status_connect_error);
    return std::string(status_connect_error);
  }
  auto request = net::Request::post(*address);
  request.bearer(access_token);
  auto response = account_service_client(app).send(request);
  if (!response) {
    tell_windows(app, status_connect_error);
    return std::string(status_connect_error);
  }

  if (response->success()) {
    // Only a JSON answer naming a user signs in; anything else on a 2xx (a captive portal's
    // page, a proxy's notice) says nothing about the token, so it must not sign the user out.
    auto body = response->json();
    if (!body || !body->is_object() || !body->contains("user") || (*body)["user"].is_null()) {
      tell_windows(app, status_connect_error);
      return std::string(status_connect_error);
    }
    tell_windows(app, user_text((*body)["user"]));
    return std::string(status_authorized);
  }

  // With the counter at 0, 1 or 2 a refusal is reported as a skip; at 3 it becomes a real refusal.
  if (allow_retry && ping_retry_count().load() <= 2) {
    tell_windows(app, login_skip_payload);
    return std::string(status_skip_check);
  }
  if (!quiet) tell_windows(app, status_unauthorized);
  return std::string(status_unauthorized);
}

std::optional<Json> refresh_access_token(const AppHandle& app, std::string_view access_token,
                                         std::string_view refresh_token) {
  auto address = service_address(app, "/oauth/token");
  if (!address) return std::nullopt;
  const net::QueryPairs fields = {{"grant_type", "refresh_token"},
                                  {"refresh_token", std::string(refresh_token)},
                                  {"client_id", app.config().text("oauth_client_id")},
                                  {"client_secret", app.config().text("oauth_client_secret")}};
  auto request = net::Request::post(*address);
  if (renewal_in_query(app)) {
    request.query = fields;
  } else {
    request.form(fields);
  }
  request.bearer(access_token);
  auto response = account_service_client(app).send(request);
  if (!response || !response->success()) return std::nullopt;
  auto body = response->json();
  if (!body || body->is_null()) return std::nullopt;
  return body;
}

std::string verify_login(const AppHandle& app, bool allow_retry) {
  const Json settings = security::read_settings(app);
  const std::string access_token = stored_text(settings, "access_token");
  const std::string refresh_token = stored_text(settings, "refresh_token");

  const std::string first = ping_session(app, true, allow_retry);
  // An unreachable service proves nothing about the tokens, so they stay stored.
  if (first == status_authorized || first == status_connect_error) return first;

  auto renewed = refresh_access_token(app, access_token, refresh_token);
  if (!renewed) {
    // The windows already heard "skip" from the first ping; keeping the tokens lets a later check
    // try the renewal again.
    if (first == status_skip_check) return first;
    // With no token left, the ping below sends nothing and just announces the signed-out state.
    security::delete_settings(app);
  } else {
    (void)security::write_settings(*renewed, app);
  }
  return ping_session(app, false, allow_retry);
}

}  // namespace kestrafin::account
