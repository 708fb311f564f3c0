#pragma once

#include <string>
#include <utility>

#include "core/json.hpp"

namespace kestrafin {

// What a command body ends with: a JSON value for the success callback, or a plain text
// for the error callback. Bodies return values directly; failures are spelled out.
class Outcome {
 public:
  Outcome(Json value) : ok_(true), value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Outcome(std::nullptr_t) : ok_(true) {}                        // NOLINT: a body with no value

  static Outcome success(Json value = nullptr) { return Outcome(std::move(value)); }
  static Outcome failure(std::string text) {
    Outcome outcome(nullptr);
    outcome.ok_ = false;
    outcome.error_ = std::move(text);
    return outcome;
  }

  bool ok() const { return ok_; }
  const Json& value() const { return value_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_;
  Json value_;
  std::string error_;
};

}  // namespace kestrafin
