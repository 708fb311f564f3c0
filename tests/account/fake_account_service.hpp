/*
 * Plays an account service over local HTTP so that sign-in, token checks and renewal can be tested
 * with chosen answers. The constructor installs both handlers and starts the server, so an object
 * is reachable as soon as it exists. Handlers take their answers from the public fields and add to
 * a request log; a mutex guards the log and the delay queue. Tests set the fields before the first
 * request, since they write them without that lock, and afterwards read the log through the
 * locking accessors.
 */
#pragma once

// An account service in the test process: POST /oauth/ping accepts the tokens in
// `accepted` (answering `user`), POST /oauth/token renews as `renewal` says. Requests are
// recorded.

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "support/local_server.hpp"

namespace kestrafin::testing {

// The choice affects /oauth/token only for grants other than authorization_code; a code exchange
// has its own status and body.
enum class Renewal { fails, null_body, not_json, good, still_refused };

// For pings, started and ended span the configured delay, so a test can tell whether two of them
// overlapped.
struct RecordedRequest {
  std::string path;
  std::string authorization;
  std::string body;
  std::string target;
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point ended;
};

class FakeAccountService {
 public:
  FakeAccountService() {
    local_.server().Post("/oauth/ping", [this](const httplib::Request& request, httplib::Response& response) {
      auto started = std::chrono::steady_clock::now();
      std::chrono::milliseconds delay{};
      {
        // The lock covers only taking the next delay and is released before the sleep; held
        // longer, it would force simultaneous pings to run one after another.
        std::lock_guard lock(mutex_);
        if (!ping_delays.empty()) {
          delay = ping_delays.front();
          ping_delays.erase(ping_delays.begin());
        }
      }
      std::this_thread::sleep_for(delay);
      std::string token = request.get_header_value("Authorization");
      token = token.starts_with("Bearer ") ? token.substr(7) : "";
      std::lock_guard lock(mutex_);
      // Checked before the accepted set: this token gets a successful status with an HTML page, as
      // a Wi-Fi sign-in portal would answer.
      if (token == "portal") {
        response.set_content("<html>Sign in to the Wi-Fi</html>", "text/html");
      } else if (accepted.count(token)) {
        response.set_content(Json{{"user", user}}.dump(), "application/json");
      } else {
        response.status = 401;
      }
      // Logged after the delay, so pings appear in the order they finish, not the order they
      // arrive.
      record(request, started);
    });
    local_.server().Post("/oauth/token", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      record(request, std::chrono::steady_clock::now());
      if (request.get_param_value("grant_type") == "authorization_code") {
        response.status = exchange_status;
        response.set_content(exchange_body, "application/json");
        return;
      }
      switch (renewal) {
        case Renewal::fails:
          response.status = 400;
          response.set_content(R"({"error":"invalid_grant"})", "application/json");
          break;
        case Renewal::null_body:
          response.set_content("null", "application/json");
          break;
        case Renewal::not_json:
          response.set_content("<html>", "text/html");
          break;
        case Renewal::good:
          response.set_content(R"({"access_token":"renewed","token_type":"bearer","expires_in":3600})",
                               "application/json");
          break;
        // The renewal itself succeeds, but its token is not in the default accepted set, so the
        // next ping with it gets 401.
        case Renewal::still_refused:
          response.set_content(R"({"access_token":"also-refused","token_type":"bearer"})", "application/json");
          break;
      }
    });
    // Started last, once both routes are in place.
    local_.start();
  }

  std::string url() const { return local_.url(""); }

  std::vector<RecordedRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t count(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& request : requests_) n += request.path == path;
    return n;
  }

  // Set before use.
  std::set<std::string> accepted = {"good", "renewed"};
  Json user = Json{{"name", "Ann"}, {"id", 7}};
  Renewal renewal = Renewal::fails;
  std::vector<std::chrono::milliseconds> ping_delays;  // one per ping, first first
  // The code exchange's answer.
  int exchange_status = 200;
  std::string exchange_body = R"({"access_token":"good","token_type":"Bearer","expires_in":60,"refresh_token":"r2",)"
                              R"("scope":"offline_access  profile","id_token":"dropped"})";

 private:
  // The caller must already hold mutex_; locking it again here would be undefined behaviour.
  void record(const httplib::Request& request, std::chrono::steady_clock::time_point started) {
    requests_.push_back({request.path, request.get_header_value("Authorization"), request.body, request.target, started,
                         std::chrono::steady_clock::now()});
  }

  LocalServer local_;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace kestrafin::testing
