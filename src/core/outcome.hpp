#pragma once

#include <string>
#include <utility>

#include "core/json.hpp"
#include "core/json_text.hpp"

namespace kestrafin {

// What a command body ends with: a JSON value for the success callback, or a plain text
// for the error callback. Bodies return values directly; failures are spelled out.
class Outcome {
 public:
  Outcome(Json value) : ok_(true), value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Outcome(std::nullptr_t) : ok_(true) {}                        // NOLINT: a body with no value

  static Outcome success(Json value = nullptr) { return Outcome(std::move(value)); }
  // A success whose JSON text the body wrote itself (for replies too large to build as a
  // JSON value first). The text must be valid JSON; it travels to the page as it is.
  static Outcome success_text(std::string json_text) {
    Outcome outcome(nullptr);
    outcome.has_text_ = true;
    outcome.text_ = std::move(json_text);
    return outcome;
  }
  // A success whose JSON text is written piece by piece into a sink when the reply is
  // delivered, so a window that can pass pieces on never holds the whole text. The writer
  // runs on the UI thread and must write valid JSON.
  static Outcome success_written(TextWriter writer) {
    Outcome outcome(nullptr);
    outcome.writer_ = std::move(writer);
    return outcome;
  }
  static Outcome failure(std::string text) {
    Outcome outcome(nullptr);
    outcome.ok_ = false;
    outcome.error_ = std::move(text);
    return outcome;
  }

  bool ok() const { return ok_; }
  const Json& value() const { return value_; }
  const std::string& error() const { return error_; }
  bool has_json_text() const { return has_text_; }
  const std::string& json_text() const { return text_; }
  std::string take_json_text() { return std::move(text_); }
  bool has_text_writer() const { return static_cast<bool>(writer_); }
  const TextWriter& text_writer() const { return writer_; }
  TextWriter take_text_writer() { return std::move(writer_); }

 private:
  bool ok_;
  Json value_;
  std::string error_;
  bool has_text_ = false;
  std::string text_;
  TextWriter writer_;
};

}  // namespace kestrafin
