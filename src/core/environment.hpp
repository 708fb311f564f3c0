#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrafin {

// Reads environment variables. Tests pass a fixed map; the program reads the process's.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment process_environment();
Environment fixed_environment(std::map<std::string, std::string, std::less<>> values);

}  // namespace kestrafin
