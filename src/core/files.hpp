#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrafin {

// Replaces `target` with `bytes` so that a reader sees the old file or the new one, never
// half of one: a new private file (mode 0600) beside it, flushed, then renamed over it.
// nullopt on success, else the system's error text (no temporary file is left behind).
std::optional<std::string> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Files the program reads at start or on every call are small; a larger one is refused.
inline constexpr std::size_t default_file_limit = 16 * 1024 * 1024;

// What reading a file gave: its bytes, or why there are none.
struct FileContent {
  std::optional<std::string> bytes;
  std::string error;  // set when bytes is nullopt: "not a regular file", "larger than N bytes", ...
};

// Reads a regular file of at most `max_bytes`. It is opened without blocking, so a FIFO,
// a device or a socket at the path is refused at once instead of hanging the reader, and
// checked to be a regular file before anything is read.
FileContent read_regular_file(const std::filesystem::path& path, std::size_t max_bytes = default_file_limit);

// The whole content of a regular file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = default_file_limit);

// Removes what replace_file_atomically leaves when the process ends between creating its
// temporary and the rename: the files "<name>.XXXXXX" in `folder` whose <name> is one
// `is_target` accepts. Each is a complete copy of what was being written (a sealed
// session, credentials), so none may outlive the file it was meant to replace.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& is_target);

}  // namespace kestrafin
