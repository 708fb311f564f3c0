/*
 * Builds the program's settings as one JSON object and hands out text values from it. Loading
 * starts from the built-in object, then lays the keys of an optional file named in the environment
 * over it. Built-in, given and file values are each checked to be an object before use, and a
 * failed check surfaces as ConfigError.
 */
#include "core/config.hpp"

#include "core/files.hpp"

namespace kestrafin {
namespace {

// A configuration holds a few dozen short values.
constexpr std::size_t max_config_file_bytes = 1024 * 1024;

}  // namespace

Config Config::built_in() {
  auto values = parse_json_or_discarded(built_in_config_text());
  if (!values.is_object()) throw ConfigError("the built-in configuration is not a JSON object");
  return Config(std::move(values));
}

Config Config::from_json(Json values) {
  if (!values.is_object()) throw ConfigError("configuration values must be a JSON object");
  return Config(std::move(values));
}

Config Config::load(const Environment& environment) {
  Config config = built_in();
  auto path = environment("KESTRAFIN_CONFIG");
  // An unset and an empty variable both mean no file; once a path is named, failing to read it is
  // an error and does not fall back to the defaults.
  if (!path || path->empty()) return config;
  auto content = read_file(*path, {.max_bytes = max_config_file_bytes});
  if (!content) {
    throw ConfigError("cannot read the configuration file named by KESTRAFIN_CONFIG: " + *path + ": " +
                      content.error().message);
  }
  auto overrides = parse_json_bounded_or_discarded(*content);
  if (!overrides.is_object()) {
    throw ConfigError("the configuration file named by KESTRAFIN_CONFIG is not a JSON object: " + *path);
  }
  return config.with(overrides);
}

Config Config::with(const Json& overrides) const {
  Json merged = values_;
  // Replaces top-level keys whole: {"a":{"x":1}} overridden by {"a":{"y":2}} gives {"a":{"y":2}}.
  // A null override is stored as null and does not remove the key.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) merged[it.key()] = it.value();
  return Config(std::move(merged));
}

bool Config::has(std::string_view key) const { return values_.contains(std::string(key)); }

std::string Config::text(std::string_view key) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end() || !it->is_string()) {
    throw ConfigError("configuration value " + std::string(key) + " is missing or not a text");
  }
  return it->get<std::string>();
}

}  // namespace kestrafin
