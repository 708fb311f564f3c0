#pragma once

// Unpacking of tool archives (ZIP) into a folder. Nothing is ever written outside the
// folder: absolute names, ".." components, backslashes, drive letters and link entries are
// refused, and so are links met on the way inside the folder. Each file is written under
// a temporary name and renamed into place, so a running program can be replaced and a
// failed entry leaves no half file. Stored, Deflate, bzip2 and Zstandard entries are
// read; encrypted entries, other methods and a CRC-32 mismatch fail the unpack. Files and
// folders are never writable by group or others, and the unpacked size is capped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kestrafin::account {

struct UnpackLimits {
  // The sum of the unpacked files' sizes; a larger archive (a "bomb") fails the unpack.
  std::uint64_t max_total_bytes = std::uint64_t{16} << 30;
};

// Success once every entry is in place, or an error whose text says what was refused. A
// failed unpack removes the files it wrote and the folders it created.
Result<void> unpack_zip_file(const std::filesystem::path& archive, const std::filesystem::path& folder,
                             const UnpackLimits& limits = {});
Result<void> unpack_zip_fd(int fd, const std::filesystem::path& folder, const UnpackLimits& limits = {});
Result<void> unpack_zip_bytes(std::string_view archive, const std::filesystem::path& folder,
                              const UnpackLimits& limits = {});

// The components of an entry name that stays inside the folder ("." and empty ones
// dropped), or nullopt when the name must be refused.
std::optional<std::vector<std::string>> safe_entry_components(std::string_view name);

}  // namespace kestrafin::account
