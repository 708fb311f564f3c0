#pragma once

// How a step inside a subsystem says it failed: it returns a Result, a value or an error
// whose `message` is fit to show (it never holds a secret, a header or a body). Decoding
// at the edge has its own DecodeError, and a command body ends with an Outcome or throws
// a std::exception whose text becomes the reply's error.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace kestrafin {

// A failure with a text and nothing more.
struct Error {
  std::string message;
};

// A value or an error. E has a `message` text.
template <class T, class E = Error>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(E error) : state_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() {
    if (!ok()) throw std::logic_error("Result holds an error: " + error().message);
    return std::get<T>(state_);
  }
  const T& value() const {
    if (!ok()) throw std::logic_error("Result holds an error: " + error().message);
    return std::get<T>(state_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  // The value, or `fallback` when there is an error.
  template <class U>
  T value_or(U&& fallback) && {
    return ok() ? std::move(std::get<T>(state_)) : T(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<T>(state_) : T(std::forward<U>(fallback));
  }

  const E& error() const { return std::get<E>(state_); }

 private:
  std::variant<T, E> state_;
};

// A step that gives nothing back: success (`Result<void>{}`, `return {};`) or an error.
template <class E>
class Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const E& error() const {
    if (ok()) throw std::logic_error("Result holds no error");
    return *error_;
  }

 private:
  std::optional<E> error_;
};

}  // namespace kestrafin
