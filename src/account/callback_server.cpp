/*
 * Accepts sign-in callbacks on an adopted listening socket and answers them over HTTP.
 * CallbackServer::serve stores the handler and deadline in a mutex-guarded State and starts a
 * detached accept thread if none is serving. That thread polls the listener and hands accepted
 * connections to the app's pool, where a task reads the head, splits the request line and lets
 * answer_callback_request choose the reply. State is shared with the thread, so destroying the
 * CallbackServer does not stop accepting before the deadline.
 */
#include "account/callback_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/faults.hpp"
#include "net/url.hpp"

namespace kestrafin::account {
namespace {

constexpr std::size_t max_head_bytes = 16 * 1024;

// Owns one descriptor; copying is barred because two destructors would close the same number
// twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string deserialize_failure(std::string_view reason) {
  return "Failed to deserialize query string: " + std::string(reason);
}

// Reads the request head (up to the blank line); nullopt when the peer goes quiet, closes
// early or sends more than a head may hold.
std::optional<std::string> read_head(int fd) {
  std::string head;
  char buffer[4096];
  // Searches the whole text again after a read, since the blank line may arrive split across two
  // reads.
  while (head.find("\r\n\r\n") == std::string::npos) {
    // Tested before a read of up to 4096 bytes, so the text can reach 16384 + 4096 = 20480 bytes
    // and still pass if that last read brings the blank line.
    if (head.size() > max_head_bytes) return std::nullopt;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; the default SIGPIPE would end the
    // whole process.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Error";
  }
}

void send_answer(int fd, const CallbackAnswer& answer) {
  std::string response =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reason_phrase(answer.status)) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
  if (answer.status == 405) response += "Allow: GET\r\n";
  response += "Connection: close\r\n\r\n" + answer.body;
  write_all(fd, response);
}

void answer_connection(int fd, const CallbackHandler& handler) {
  // A browser that connects and says nothing must not hold a task for ever.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  auto head = read_head(fd);
  if (!head) return;  // silent, closed early or oversized: nothing worth answering
  std::string_view line = std::string_view(*head).substr(0, head->find("\r\n"));
  std::size_t first = line.find(' ');
  // For "GET /callback?code=a&state=b HTTP/1.1" the spaces are at 3 and 28, giving a target of 28
  // - 3 - 1 = 24 characters. A missing first space carries npos through, so one test covers both.
  std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) {
    send_answer(fd, {400, ""});
    return;
  }
  send_answer(fd, answer_callback_request(line.substr(0, first), line.substr(first + 1, second - first - 1), handler));
}

}  // namespace

CallbackAnswer answer_callback_request(std::string_view method, std::string_view target,
                                       const CallbackHandler& handler) {
  // An absolute-form target ("http://host/callback?...") names the same path.
  if (target.starts_with("http://")) {
    std::size_t path = target.find('/', 7);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  std::size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  if (std::size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);

  // The path is judged before the method, so a POST to another path gets 404, not 405.
  if (path != "/callback") return {404, ""};
  if (method != "GET") return {405, ""};

  std::optional<std::string> code;
  std::optional<std::string> state;
  for (auto& [key, value] : net::form_decode(query)) {
    // Unknown keys are ignored, but a repeated one is refused: "code=a&code=b&state=c" gives 400
    // and the handler does not run.
    std::optional<std::string>* slot = key == "code" ? &code : key == "state" ? &state : nullptr;
    if (slot == nullptr) continue;
    if (slot->has_value()) return {400, deserialize_failure("duplicate field `" + key + "`")};
    *slot = std::move(value);
  }
  if (!code) return {400, deserialize_failure("missing field `code`")};
  if (!state) return {400, deserialize_failure("missing field `state`")};
  return {200, handler(*code, *state)};
}

// The mutex guards the listener, handler, deadline and serving flag. The listener closes only when
// both the server and the accept thread have let go of the State.
struct CallbackServer::State {
  explicit State(std::chrono::milliseconds limit) : time_limit(limit) {}

  const std::chrono::milliseconds time_limit;
  mutable std::mutex mutex;
  int listener = -1;  // adopted on first use, kept between sign-ins
  ~State() {
    if (listener >= 0) ::close(listener);
  }
  std::shared_ptr<CallbackHandler> handler;
  std::chrono::steady_clock::time_point deadline;
  bool serving = false;

  // Closes every connection waiting on the (non-blocking) listener; the caller holds the mutex.
  void close_waiting() const {
    while (true) {
      int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 && errno == EINTR) continue;
      if (client < 0) return;
      ::close(client);
    }
  }
};

namespace {

void accept_until_time_limit(const AppHandle& app, const std::shared_ptr<CallbackServer::State>& state) {
  using Clock = std::chrono::steady_clock;
  // Read without the lock: serve sets the listener before starting this thread and does not
  // replace it afterwards.
  const int listener = state->listener;
  while (true) {
    std::shared_ptr<CallbackHandler> handler;
    Clock::duration left;
    {
      // The deadline test and the clearing of `serving` share one lock, so a concurrent serve
      // either extends the deadline in time or sees false and starts a new thread.
      std::lock_guard lock(state->mutex);
      left = state->deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        state->close_waiting();
        state->serving = false;
        return;
      }
      handler = state->handler;
    }
    // Wakes at least every quarter second, so a passed time limit is seen soon.
    auto wait = std::min<Clock::duration>(left, std::chrono::milliseconds(250));
    pollfd ready{listener, POLLIN, 0};
    // Rounded up, because 0.4 ms left would otherwise become a zero timeout and the loop would
    // spin until the deadline.
    int polled = ::poll(&ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (polled <= 0) continue;  // time passed, or a signal
    // The accepted socket does not inherit the listener's O_NONBLOCK on Linux, so its reads block
    // and the timeouts set in answer_connection apply.
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or memory: wait a little rather than spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Shared ownership keeps the task copyable although Socket is not; the connection closes when
    // the last copy goes.
    auto connection = std::make_shared<Socket>(client);
    app.runtime().spawn([connection, handler] { answer_connection(connection->get(), *handler); });
  }
}

}  // namespace

CallbackServer::CallbackServer(std::chrono::milliseconds time_limit) : state_(std::make_shared<State>(time_limit)) {}

// Holds the mutex throughout, so `take_listener` must not call back into this server. A negative
// descriptor changes nothing, and the next call asks again.
bool CallbackServer::serve(const AppHandle& app, const std::function<int()>& take_listener, CallbackHandler handler) {
  std::lock_guard lock(state_->mutex);
  if (state_->listener < 0) {
    int fd = take_listener();
    if (fd < 0) return false;
    // Non-blocking, so a connection that vanishes between poll and accept cannot stall the loop.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    state_->listener = fd;
  }
  // A fresh object rather than an assignment into the old one, which running tasks may still be
  // calling.
  state_->handler = std::make_shared<CallbackHandler>(std::move(handler));
  state_->deadline = std::chrono::steady_clock::now() + state_->time_limit;
  // With a thread already serving, the new handler and deadline are enough: under a 10 minute
  // limit, a call at minute 9 moves the end to minute 19.
  if (!state_->serving) {
    // Browsers that came back to an ended sign-in get no answer from this one.
    state_->close_waiting();
    state_->serving = true;
    std::thread([app, state = state_] { accept_until_time_limit(app, state); }).detach();
  }
  return true;
}

bool CallbackServer::serving() const {
  std::lock_guard lock(state_->mutex);
  return state_->serving;
}

}  // namespace kestrafin::account
