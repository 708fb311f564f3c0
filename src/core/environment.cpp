/*
 * Provides two lookups of one signature, one over the process's variables and one over a map owned
 * by the returned function, both telling an unset name from an empty value.
 */
#include "core/environment.hpp"

#include <cstdlib>

namespace kestrafin {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a NUL-terminated name, which a string view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

Environment fixed_environment(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace kestrafin
