#pragma once

// The loopback server that the browser comes back to after sign-in: HTTP/1.1 on the
// listening socket that start-up bound (it is adopted, never bound again, so the port
// cannot change hands in between), one route GET "/callback" with the query keys `code` and
// `state`. A small server of our own: it sets no SO_REUSEPORT (no second program can share
// the port and read the code) and reads the raw request target itself, so a value holding
// "=" (base64 padding in a code) arrives whole.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app.hpp"

namespace kestrafin::account {

struct CallbackAnswer {
  int status = 200;
  std::string body;
};

// What the callback route does with a well-formed query: the answer text (status 200).
using CallbackHandler = std::function<std::string(const std::string& code, const std::string& state)>;

// The answer to one request: 200 with the handler's text; 400 "Failed to deserialize query
// string: ..." without `code` or `state` (the handler does not run); 404 for another path;
// 405 for another method on "/callback".
CallbackAnswer answer_callback_request(std::string_view method, std::string_view target,
                                       const CallbackHandler& handler);

// The callback server across sign-ins. The first sign-in adopts the listener; each sign-in
// restarts the time limit. When the limit passes with no new sign-in, the server stops
// accepting and closes the connections waiting, so an abandoned sign-in leaves nothing
// behind; it keeps the listener itself for the next sign-in, so the port never changes hands.
class CallbackServer {
 public:
  static constexpr std::chrono::milliseconds default_time_limit = std::chrono::minutes(10);

  explicit CallbackServer(std::chrono::milliseconds time_limit = default_time_limit);

  // Serves until the time limit passes from this call, each connection answered as a task on
  // the app's pool. `take_listener` is asked once, on first use, for a listening descriptor
  // that the server owns from then on. False when there is no listener to serve.
  bool serve(const AppHandle& app, const std::function<int()>& take_listener, CallbackHandler handler);

  bool serving() const;

  struct State;  // shared with the accepting thread

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kestrafin::account
