/*
 * Runs the browser sign-in in two halves joined by one shared AuthState. authenticate clears the
 * old sign-in, gets the callback server serving and then opens the authorize address, which
 * carries the state value and the PKCE challenge. Later the browser's return reaches
 * handle_oauth_callback, which compares the state, trades the code and the matching verifier for
 * tokens, stores them and runs the login check. Both halves must see the same state value and PKCE
 * pair, or the comparison here and the service's own PKCE check fail.
 */
#include "account/sign_in.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "account/callback_server.hpp"
#include "account/login_check.hpp"
#include "account/net_settings.hpp"
#include "core/session_state.hpp"
#include "net/http.hpp"
#include "security/settings_store.hpp"

extern char** environ;

namespace kestrafin::account {

Result<void> SystemUrlOpener::open(const std::string& url) {
  std::string program = "xdg-open";
  // The array must end in a null pointer, and the address is one element of it, so its characters
  // are not split or expanded.
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t child = 0;
  int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) return Error{std::string("cannot open the browser: ") + std::strerror(error)};
  // xdg-open may wait for the browser; reap it in the background so no zombie is left.
  std::thread([child] {
    int status = 0;
    // A signal can interrupt the wait before the child ends, so only EINTR repeats it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::shared_ptr<UrlOpener> url_opener(const AppHandle& app) {
  if (auto opener = app.try_state<UrlOpener>()) return opener;
  return std::make_shared<SystemUrlOpener>();
}

// Only the challenge, the verifier's S256 hash, goes through the browser; exchange_code sends the
// verifier itself later.
std::optional<std::string> authorize_address(const security::AuthState& auth) {
  const auto& client = *auth.oauth_client;
  auto address = net::append_query(client.authorize_url, {{"response_type", "code"},
                                                          {"client_id", client.client_id},
                                                          {"state", auth.csrf_token()},
                                                          {"code_challenge", auth.pkce_pair()->challenge},
                                                          {"code_challenge_method", "S256"},
                                                          {"redirect_uri", client.redirect_url},
                                                          {"scope", "offline_access"}});
  if (!address) return std::nullopt;
  return *address;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences pile up in one byte without an early exit: for "abc" and "abd" the last pair gives
  // 0x63 ^ 0x64 = 0x07, so the result is not 0.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

namespace {

// A missing or null member is merely absent, while any other non-text value sets the flag. The
// flag is never cleared here, so one variable can serve several calls.
std::optional<std::string> optional_text(const Json& body, const char* key, bool* malformed) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    *malformed = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Runs of blanks and tabs shrink to one blank and the ends are trimmed, so "  read   write "
// becomes "read write".
std::string joined_scopes(std::string_view scope) {
  std::string out;
  std::size_t i = 0;
  while (i < scope.size()) {
    while (i < scope.size() && (scope[i] == ' ' || scope[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < scope.size() && scope[i] != ' ' && scope[i] != '\t') ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(scope.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace

std::optional<Json> token_answer_to_store(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  bool malformed = false;
  auto access_token = optional_text(body, "access_token", &malformed);
  auto token_type = optional_text(body, "token_type", &malformed);
  auto refresh_token = optional_text(body, "refresh_token", &malformed);
  auto scope = optional_text(body, "scope", &malformed);
  if (malformed || !access_token || !token_type) return std::nullopt;

  Json stored = Json::object();
  stored["access_token"] = *access_token;
  stored["token_type"] = net::equals_ignore_case(*token_type, "bearer") ? std::string("bearer") : *token_type;
  if (auto it = body.find("expires_in"); it != body.end() && !it->is_null()) {
    // 3600 passes; -1, 3600.5 and the text "3600" make the whole answer unusable rather than just
    // dropping the member.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) return std::nullopt;
    stored["expires_in"] = it->get<std::uint64_t>();
  }
  if (refresh_token) stored["refresh_token"] = *refresh_token;
  if (scope) stored["scope"] = joined_scopes(*scope);
  return stored;
}

Result<Json, ExchangeError> exchange_code(const AppHandle& app, const security::AuthState& auth,
                                          const std::string& code) {
  const auto& client = *auth.oauth_client;
  auto request = net::Request::post(client.token_url);
  request.form({{"grant_type", "authorization_code"},
                {"code", code},
                {"code_verifier", auth.pkce_pair()->verifier},
                {"redirect_uri", client.redirect_url}});
  request.headers.set("Accept", "application/json");
  // Form-encoding both parts first, as OAuth 2.0 asks, keeps a colon in the client id from being
  // taken for the separator between id and secret.
  request.basic_auth(net::form_encode_component(client.client_id), net::form_encode_component(client.client_secret));
  // A redirect therefore comes back as a 3xx status, which the check for 200 refuses, and the code
  // and verifier are not sent on to another address.
  request.redirects = net::RedirectPolicy{net::RedirectMode::none};

  const ExchangeError refused{ExchangeFailure::refused, "the account service refused the code"};
  auto response = account_service_client(app).send(request);
  if (!response) return ExchangeError{ExchangeFailure::unreachable, response.error().message};
  const std::string media_type = response->media_type();
  const bool json_type = media_type.empty() || media_type == "application/json" || media_type.ends_with("+json");
  if (response->status != 200 || !json_type || response->body.empty()) return refused;
  auto body = response->json();
  if (!body) return refused;
  auto stored = token_answer_to_store(*body);
  if (!stored) return refused;
  return std::move(*stored);
}

std::string handle_oauth_callback(const AppHandle& app, const std::string& code, const std::string& state) {
  auto auth = app.try_state<security::AuthState>();
  if (!auth) return std::string(unauthorized_page);
  // Checked before the code is used, so a callback with a foreign state causes no request and no
  // event and leaves the stored settings alone.
  if (!same_secret(state, auth->csrf_token())) {
    std::printf("%s\n", state_mismatch_line.data());
    std::fflush(stdout);
    return std::string(unauthorized_page);
  }

  auto exchanged = exchange_code(app, *auth, code);
  if (!exchanged) {
    // The interface waits for word of the sign-in; tell it, storing nothing.
    app.emit(login_complete_event,
             Json(std::string(exchanged.error().kind == ExchangeFailure::unreachable ? status_connect_error
                                                                                     : status_unauthorized)));
    return std::string(unauthorized_page);
  }
  (void)security::write_settings(*exchanged, app);
  // Misses counted before this sign-in must not weigh on it, and the periodic check may have
  // switched itself off.
  ping_retry_count().exchange(0);
  session_check_enabled().exchange(true);
  (void)verify_login(app, false);
  return std::string(authorized_page);
}

Outcome authenticate(const AppHandle& app) {
  // Comes first, so the old sign-in is dropped even when a later step fails.
  security::delete_settings(app);
  auto auth = app.try_state<security::AuthState>();
  if (!auth) return Outcome::failure("sign-in is not available: no sign-in state was prepared at start-up");
  auto address = authorize_address(*auth);
  if (!address) return Outcome::failure("sign-in is not available: the account service address is not valid");

  // One callback server for the program's life (made by the first sign-in; the lock keeps
  // two sign-ins at once from making two); each sign-in restarts its time limit.
  static std::mutex first_server;
  std::shared_ptr<CallbackServer> server;
  {
    std::lock_guard lock(first_server);
    server = app.try_state<CallbackServer>();
    if (!server) {
      server = std::make_shared<CallbackServer>();
      AppHandle(app).manage(server);  // copies share one process state
    }
  }
  // The callback lambda owns a copy of the handle because the browser answers after this function
  // has gone on.
  bool served = server->serve(
      app, [&auth] { return auth->take_listener(); },
      [app](const std::string& code, const std::string& state) { return handle_oauth_callback(app, code, state); });
  if (!served) return Outcome::failure("sign-in is not available: the sign-in port was given up");
  // The server has to be serving before the browser opens, or a quick redirect would find nobody
  // listening.
  if (auto opened = url_opener(app)->open(*address); !opened) return Outcome::failure(opened.error().message);
  return nullptr;
}

}  // namespace kestrafin::account
