#pragma once

// Decoding of command arguments from the call's argument object. Every decoder looks its
// key up exactly as spelled, converts without ever changing a value's JSON type, and on
// failure returns the whole failure text the interface receives:
//   invalid args `KEY` for command `NAME`: REASON

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace kestrafin {

enum class Mode { sync, async };

// How a success value reaches the interface: as its JSON value, or as a JSON string holding
// the JSON text of the value (the interface parses it once more).
enum class ReplyEncoding { json, json_text };

enum class ArgType { Text, Bool, U32, U64, OptText, OptU32, Texts, OptTexts, TextMap, JsonMap, Json, Handle, Window };

struct ArgSpec {
  std::string_view key;  // empty for the application handle and the calling window
  ArgType type;
};

struct CommandSpec {
  std::string_view name;
  Mode mode;
  std::string_view subsystem;
  std::span<const ArgSpec> args;
  ReplyEncoding encoding = ReplyEncoding::json;
  std::string_view result;  // the interface's type of the (decoded) success value
};

// An object whose member values are all texts, kept in the order the caller sent them.
class TextMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  TextMap() = default;
  explicit TextMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  const std::string* find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }
  bool operator==(const TextMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

// Texts of the decoding failures.
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string describe_json_value(const Json& value);  // "integer `-1`", "string \"a\"", "map", ...
std::string invalid_type_reason(const Json& found, std::string_view expected);

using DecodeError = std::optional<std::string>;

DecodeError decode_text(const Json& object, std::string_view command, std::string_view key, std::string& out);
DecodeError decode_bool(const Json& object, std::string_view command, std::string_view key, bool& out);
DecodeError decode_u32(const Json& object, std::string_view command, std::string_view key, std::uint32_t& out);
DecodeError decode_u64(const Json& object, std::string_view command, std::string_view key, std::uint64_t& out);
DecodeError decode_opt_text(const Json& object, std::string_view command, std::string_view key,
                            std::optional<std::string>& out);
DecodeError decode_opt_u32(const Json& object, std::string_view command, std::string_view key,
                           std::optional<std::uint32_t>& out);
DecodeError decode_opt_u64(const Json& object, std::string_view command, std::string_view key,
                           std::optional<std::uint64_t>& out);
DecodeError decode_opt_bool(const Json& object, std::string_view command, std::string_view key,
                            std::optional<bool>& out);
DecodeError decode_texts(const Json& object, std::string_view command, std::string_view key,
                         std::vector<std::string>& out);
DecodeError decode_opt_texts(const Json& object, std::string_view command, std::string_view key,
                             std::optional<std::vector<std::string>>& out);
DecodeError decode_text_map(const Json& object, std::string_view command, std::string_view key, TextMap& out);
DecodeError decode_opt_text_map(const Json& object, std::string_view command, std::string_view key,
                                std::optional<TextMap>& out);
DecodeError decode_json_map(const Json& object, std::string_view command, std::string_view key, Json& out);
DecodeError decode_json(const Json& object, std::string_view command, std::string_view key, Json& out);
// Any JSON value other than null; absent and null give no value.
DecodeError decode_opt_json(const Json& object, std::string_view command, std::string_view key,
                            std::optional<Json>& out);

}  // namespace kestrafin

namespace kestrafin {

// Decoded arguments back to JSON (absent optional values become null).
inline Json arg_to_json(const std::string& value) { return value; }
inline Json arg_to_json(bool value) { return value; }
inline Json arg_to_json(std::uint32_t value) { return value; }
inline Json arg_to_json(std::uint64_t value) { return value; }
inline Json arg_to_json(const Json& value) { return value; }
inline Json arg_to_json(const std::vector<std::string>& value) { return Json(value); }
inline Json arg_to_json(const TextMap& value) {
  Json object = Json::object();
  for (const auto& [key, text] : value) object[key] = text;
  return object;
}
template <class T>
Json arg_to_json(const std::optional<T>& value) {
  return value ? arg_to_json(*value) : Json(nullptr);
}

}  // namespace kestrafin
