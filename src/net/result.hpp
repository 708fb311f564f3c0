#pragma once

#include <string>

#include "core/result.hpp"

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

// A value or an Error: the program's Result with the HTTP layer's error.
template <class T>
using Result = kestrafin::Result<T, Error>;

}  // namespace kestrafin::net
