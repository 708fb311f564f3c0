#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace kestrafin::net {

enum class ErrorKind {
  invalid_url,  // not an absolute http/https address
  connect,      // name resolution or connection failed
  timed_out,    // a connect or whole-request time-out ran out
  tls,          // handshake or certificate check failed
  too_many_redirects,
  aborted,   // a stream callback asked to stop
  file,      // a multipart file part could not be read
  transfer,  // anything else on the way
};

// A failed request. The text names what went wrong; it never holds the address, a header
// or a body, so callers may show it or log it.
struct Error {
  ErrorKind kind = ErrorKind::transfer;
  std::string message;
};

// A value or an Error.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() {
    if (!ok()) throw std::logic_error("net::Result holds an error: " + error().message);
    return std::get<T>(state_);
  }
  const T& value() const {
    if (!ok()) throw std::logic_error("net::Result holds an error: " + error().message);
    return std::get<T>(state_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace kestrafin::net
