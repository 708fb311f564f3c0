/*
 * Decodes the arguments of a command from a JSON object into typed values and words the failure
 * when one does not fit. Each decode function joins a reader for one type with `required` or
 * `optional`, which find the member and settle what its absence means. The reader then checks the
 * type and stores the value. A DecodeError is empty on success and otherwise holds the complete
 * text, so it can be passed up unchanged. Members that no decoder asks for go unnoticed.
 */
#include "core/args.hpp"

#include <limits>

namespace kestrafin {

// Searches the entries in order, so the first of several equal keys wins. The pointer leads into
// the map's own entries and must not outlive them; null means the key is absent.
const std::string* TextMap::find(std::string_view key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Wraps a reason in the common frame. A missing key "count" of the command "run" reads: invalid
// args `count` for command `run`: command run missing required key count.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string describe_json_value(const Json& value) {
  // Signed and unsigned integers are separate types in the JSON library. Each is read in its own
  // type, so a value above the signed 64-bit range is not shown as negative.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + to_json_text_lossy(value);
    // Arrays and objects are only named, so their contents do not get into the failure text.
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// For a value of the wrong kind: 5 where text is needed gives "invalid type: integer `5`, expected
// a string".
std::string invalid_type_reason(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

namespace {

// Arguments that name a file or folder ("projPath", "logFile"...). The system cuts a path
// at a NUL character, so "/etc/hostname\0.apk" would reach "/etc/hostname": such a text
// is refused rather than cut.
bool names_a_path(std::string_view key) { return key.ends_with("Path") || key.ends_with("File"); }

// For a value of the right kind but out of range: "invalid value: integer `-1`, expected u32".
std::string invalid_value_reason(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// Finds the member, or fails with the missing-key text.
const Json* lookup(const Json& object, std::string_view command, std::string_view key, DecodeError& error) {
  // Arguments that are not an object count as having no members. A member that is null is found,
  // though, and goes to the reader, so most types refuse it as a wrong type and not as a missing
  // key.
  if (object.is_object()) {
    auto it = object.find(std::string(key));
    if (it != object.end()) return &*it;
  }
  error = invalid_args_text(key, command, missing_key_reason(command, key));
  return nullptr;
}

const Json* lookup_optional(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(key));
  if (it == object.end() || it->is_null()) return nullptr;
  // Points into `object`, so it is valid only while that object lives unchanged.
  return &*it;
}

DecodeError type_error(std::string_view key, std::string_view command, const Json& found, std::string_view expected) {
  return invalid_args_text(key, command, invalid_type_reason(found, expected));
}

// A JSON integer written without fraction or exponent, within [0, max].
DecodeError read_unsigned(const Json& value, std::string_view command, std::string_view key, std::uint64_t max,
                          std::string_view expected, std::uint64_t& out) {
  // Parsed non-negative integers are unsigned; values built in code may be signed.
  if (value.is_number_integer() && (value.is_number_unsigned() || value.get<std::int64_t>() >= 0)) {
    auto number = value.get<std::uint64_t>();
    // With the u32 maximum, 4294967295 passes and 4294967296 is refused here.
    if (number > max) return invalid_args_text(key, command, invalid_value_reason(value, expected));
    out = number;
    return std::nullopt;
  }
  // Only negative integers get this far, and they fail by value. A fraction such as 1.5 or a text
  // such as "5" goes on to the type error.
  if (value.is_number_integer()) {
    return invalid_args_text(key, command, invalid_value_reason(value, expected));
  }
  return type_error(key, command, value, expected);
}

DecodeError read_texts(const Json& value, std::string_view command, std::string_view key,
                       std::vector<std::string>& out) {
  if (!value.is_array()) return type_error(key, command, value, "a sequence");
  // Collected aside, so a bad element late in the list leaves `out` untouched. The failure
  // describes the element and not the list: ["a", 5] reports integer `5`.
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return type_error(key, command, element, "a string");
    texts.push_back(element.get<std::string>());
  }
  out = std::move(texts);
  return std::nullopt;
}

DecodeError read_text_map(const Json& value, std::string_view command, std::string_view key, TextMap& out) {
  if (!value.is_object()) return type_error(key, command, value, "a map");
  std::vector<TextMap::Entry> entries;
  entries.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) {
    // One value that is not text refuses the whole map; numbers are not converted.
    if (!it->is_string()) return type_error(key, command, *it, "a string");
    entries.emplace_back(it.key(), it->get<std::string>());
  }
  out = TextMap(std::move(entries));
  return std::nullopt;
}

DecodeError read_text(const Json& value, std::string_view command, std::string_view key, std::string& out) {
  if (!value.is_string()) return type_error(key, command, value, "a string");
  out = value.get<std::string>();
  if (names_a_path(key) && out.find('\0') != std::string::npos) {
    return invalid_args_text(key, command, "the path holds a NUL character");
  }
  return std::nullopt;
}

DecodeError read_bool(const Json& value, std::string_view command, std::string_view key, bool& out) {
  if (!value.is_boolean()) return type_error(key, command, value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

DecodeError read_u32(const Json& value, std::string_view command, std::string_view key, std::uint32_t& out) {
  std::uint64_t number = 0;
  if (auto e = read_unsigned(value, command, key, std::numeric_limits<std::uint32_t>::max(), "u32", number)) return e;
  // Loses nothing, as read_unsigned has already refused values above the u32 maximum.
  out = static_cast<std::uint32_t>(number);
  return std::nullopt;
}

DecodeError read_u64(const Json& value, std::string_view command, std::string_view key, std::uint64_t& out) {
  // The maximum is that of the type itself, so only negative numbers and values that are not
  // integers can fail.
  return read_unsigned(value, command, key, std::numeric_limits<std::uint64_t>::max(), "u64", out);
}

DecodeError read_json_map(const Json& value, std::string_view command, std::string_view key, Json& out) {
  if (!value.is_object()) return type_error(key, command, value, "a map");
  out = value;
  return std::nullopt;
}

// Accepts any value, null included. The command and key are unnamed because nothing can fail, but
// they are kept so that it can be passed as `read` like the others.
DecodeError read_any(const Json& value, std::string_view, std::string_view, Json& out) {
  out = value;
  return std::nullopt;
}

// A required member: absent fails with the missing-key text, anything else goes to `read`.
template <class T, class Read>
DecodeError required(const Json& object, std::string_view command, std::string_view key, T& out, Read read) {
  DecodeError error;
  const Json* value = lookup(object, command, key, error);
  if (!value) return error;
  return read(*value, command, key, out);
}

// An optional member: absent and null give no value, anything else goes to `read`.
template <class T, class Read>
DecodeError optional(const Json& object, std::string_view command, std::string_view key, std::optional<T>& out,
                     Read read) {
  // Cleared first, so a value left from earlier use does not survive an absent member or a
  // failure.
  out.reset();
  const Json* value = lookup_optional(object, key);
  if (!value) return std::nullopt;
  // Read into a local value, so `out` either gets a fully checked value or stays empty.
  T decoded{};
  if (auto e = read(*value, command, key, decoded)) return e;
  out = std::move(decoded);
  return std::nullopt;
}

}  // namespace

DecodeError decode_text(const Json& object, std::string_view command, std::string_view key, std::string& out) {
  return required(object, command, key, out, read_text);
}

DecodeError decode_bool(const Json& object, std::string_view command, std::string_view key, bool& out) {
  return required(object, command, key, out, read_bool);
}

DecodeError decode_u32(const Json& object, std::string_view command, std::string_view key, std::uint32_t& out) {
  return required(object, command, key, out, read_u32);
}

DecodeError decode_u64(const Json& object, std::string_view command, std::string_view key, std::uint64_t& out) {
  return required(object, command, key, out, read_u64);
}

// A path argument is checked for NUL here just as in decode_text, since both use read_text.
DecodeError decode_opt_text(const Json& object, std::string_view command, std::string_view key,
                            std::optional<std::string>& out) {
  return optional(object, command, key, out, read_text);
}

DecodeError decode_opt_u32(const Json& object, std::string_view command, std::string_view key,
                           std::optional<std::uint32_t>& out) {
  return optional(object, command, key, out, read_u32);
}

DecodeError decode_opt_u64(const Json& object, std::string_view command, std::string_view key,
                           std::optional<std::uint64_t>& out) {
  return optional(object, command, key, out, read_u64);
}

DecodeError decode_opt_bool(const Json& object, std::string_view command, std::string_view key,
                            std::optional<bool>& out) {
  return optional(object, command, key, out, read_bool);
}

// An empty array is accepted and gives an empty list; only a missing key or a wrong type fails.
DecodeError decode_texts(const Json& object, std::string_view command, std::string_view key,
                         std::vector<std::string>& out) {
  return required(object, command, key, out, read_texts);
}

// Absent and empty stay distinct: no member gives no value, while [] gives a list without
// elements.
DecodeError decode_opt_texts(const Json& object, std::string_view command, std::string_view key,
                             std::optional<std::vector<std::string>>& out) {
  return optional(object, command, key, out, read_texts);
}

DecodeError decode_text_map(const Json& object, std::string_view command, std::string_view key, TextMap& out) {
  return required(object, command, key, out, read_text_map);
}

DecodeError decode_opt_text_map(const Json& object, std::string_view command, std::string_view key,
                                std::optional<TextMap>& out) {
  return optional(object, command, key, out, read_text_map);
}

// Checks only that the value is an object. Its members may be of any type, unlike in
// decode_text_map, where each must be text.
DecodeError decode_json_map(const Json& object, std::string_view command, std::string_view key, Json& out) {
  return required(object, command, key, out, read_json_map);
}

// The key must be present, but its value may be null, which is then stored as a JSON null.
DecodeError decode_json(const Json& object, std::string_view command, std::string_view key, Json& out) {
  return required(object, command, key, out, read_any);
}

// An explicit null counts as absent, so a value that is set is never a JSON null.
DecodeError decode_opt_json(const Json& object, std::string_view command, std::string_view key,
                            std::optional<Json>& out) {
  return optional(object, command, key, out, read_any);
}

}  // namespace kestrafin
