#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrafin {

// Every JSON value of the program keeps object members in insertion order, so records
// reach the interface with their members in the order they are declared.
using Json = nlohmann::ordered_json;

// Serialises compactly; throws nlohmann::json::type_error when a text is not valid UTF-8.
std::string to_json_text(const Json& value);

// Serialises compactly, replacing invalid UTF-8 with U+FFFD; never throws.
std::string to_json_text_lossy(const Json& value);

// Parses a JSON text; returns a discarded value when the text is not JSON.
Json parse_json_or_discarded(std::string_view text);

}  // namespace kestrafin
