#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrafin {

// Every JSON value of the program keeps object members in insertion order, so records
// reach the interface with their members in the order they are declared.
using Json = nlohmann::ordered_json;

// Serialises compactly; throws nlohmann::json::type_error when a text is not valid UTF-8.
std::string to_json_text(const Json& value);

// Serialises compactly, replacing invalid UTF-8 with U+FFFD; never throws.
std::string to_json_text_lossy(const Json& value);

// Parses a JSON text; returns a discarded value when the text is not JSON. Only for texts
// the program wrote itself: outside input goes through parse_json_bounded.
Json parse_json_or_discarded(std::string_view text);

// What a JSON text from outside may hold. Copying, writing and comparing a value recurse
// once per level, and an ordered object looks every new member up among the earlier ones,
// so depth and members per object are bounded before a value is built.
struct JsonLimits {
  std::size_t max_bytes = 64 * 1024 * 1024;
  std::size_t max_depth = 512;
  std::size_t max_members = 10'000;  // per object
};

// Checks `text` against `limits` without building a value: success when it is JSON within
// the limits, else the reason ("... is nested deeper than 512 levels"). When
// `top_level_text` is given, the text value of that member of the outermost object is
// stored in `found` (the first one, if the key repeats).
Result<void> check_json_text(std::string_view text, const JsonLimits& limits = {}, std::string_view top_level_text = {},
                             std::optional<std::string>* found = nullptr);

// Parses a JSON text from outside within `limits`: the value, or the reason it was refused.
Result<Json> parse_json_bounded(std::string_view text, const JsonLimits& limits = {});

// The parsed value, or a discarded value when the text is not JSON within `limits`.
Json parse_json_bounded_or_discarded(std::string_view text, const JsonLimits& limits = {});

}  // namespace kestrafin
