#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrafin {

// Replaces `target` with `bytes` so that a reader sees the old file or the new one, never
// half of one: a new private file (mode 0600) beside it, flushed, then renamed over it.
// nullopt on success, else the system's error text (no temporary file is left behind).
std::optional<std::string> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The whole content of a regular file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace kestrafin
