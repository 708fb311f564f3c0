#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/environment.hpp"
#include "core/json.hpp"

namespace kestrafin {

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's configuration values: the built-in defaults (config/defaults.json, compiled
// into the program), each overridable by a JSON object of the same form in the file that
// KESTRAFIN_CONFIG names. Tests point services at 127.0.0.1 this way. Values may be
// secrets: never log them.
class Config {
 public:
  // Built-in defaults plus the KESTRAFIN_CONFIG file; throws ConfigError with a clear
  // text when that file cannot be read or is not a JSON object.
  static Config load(const Environment& environment);
  static Config built_in();
  static Config from_json(Json values);  // for tests: exactly these values

  // The text value of `key`; throws ConfigError when it is missing or not a text.
  std::string text(std::string_view key) const;
  bool has(std::string_view key) const;
  const Json& values() const { return values_; }

  // Returns a copy with `overrides` merged over these values.
  Config with(const Json& overrides) const;

  std::string app_identifier() const { return text("app_identifier"); }

 private:
  explicit Config(Json values) : values_(std::move(values)) {}
  Json values_;
};

// The JSON text of config/defaults.json, embedded at build time.
std::string_view built_in_config_text();

}  // namespace kestrafin
