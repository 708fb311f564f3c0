#pragma once

// The loopback server that the browser comes back to after sign-in: HTTP/1.1 on the
// listening socket that start-up bound (it is adopted, never bound again, so the port
// cannot change hands in between), one route GET "/callback" with the query keys `code` and
// `state`. A small server of our own: it sets no SO_REUSEPORT (no second program can share
// the port and read the code) and reads the raw request target itself, so a value holding
// "=" (base64 padding in a code) arrives whole.

#include <functional>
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

// Takes over `listener_fd` (listening) and serves it until the process ends: accepts on a
// thread of its own, answers each connection as a task on the app's pool.
void serve_oauth_callback(const AppHandle& app, int listener_fd, CallbackHandler handler);

}  // namespace kestrafin::account
