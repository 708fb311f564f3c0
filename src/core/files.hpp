#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrafin {

// Replaces `target` with `bytes` so that a reader sees the old file or the new one, never
// half of one: a new private file (mode 0600) beside it, flushed, then renamed over it.
// The error is the system's error text (no temporary file is left behind).
Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Files the program reads at start or on every call are small; a larger one is refused.
inline constexpr std::size_t default_file_limit = 16 * 1024 * 1024;
// For files the user names and reads through the interface, whatever their size.
inline constexpr std::size_t no_size_limit = SIZE_MAX;

// Why a file could not be read: the system's error number (0 for a refusal of our own)
// and its text ("No such file or directory", "not a regular file", "larger than N bytes").
struct FileError {
  int code = 0;
  std::string message;
};

struct ReadOptions {
  std::size_t max_bytes = default_file_limit;  // a larger file is refused
  bool regular_only = true;                    // false: a folder fails with the read's own error
  bool follow_links = true;                    // false: a symbolic link fails with ELOOP
};

// The whole content of a file. It is opened without blocking, so a FIFO, a device or a
// socket at the path is refused at once instead of hanging the reader, and checked on
// the opened descriptor to be a regular file before anything is read.
Result<std::string, FileError> read_file(const std::filesystem::path& path, const ReadOptions& options = {});

// Removes what replace_file_atomically leaves when the process ends between creating its
// temporary and the rename: the files "<name>.XXXXXX" in `folder` whose <name> is one
// `is_target` accepts. Each is a complete copy of what was being written (a sealed
// session, credentials), so none may outlive the file it was meant to replace.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& is_target);

}  // namespace kestrafin
