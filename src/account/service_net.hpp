#pragma once

// How the download, version check and issue report reach their peers. The program uses
// the defaults; a test registers its own value as managed state to shorten waits or to
// trust its own certificate authority.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/app.hpp"

namespace kestrafin::account {

struct ServiceNetSettings {
  // Whole-request caps, from the start of connecting to the last body byte.
  std::chrono::milliseconds download_timeout = std::chrono::seconds(1800);
  std::chrono::milliseconds version_timeout = std::chrono::seconds(15);
  std::optional<std::filesystem::path> ca_file;
  // How often download progress is sampled.
  std::chrono::milliseconds progress_interval = std::chrono::seconds(1);
  // The most a downloaded archive may unpack to, all files together.
  std::uint64_t max_unpacked_bytes = std::uint64_t{16} << 30;
};

// The managed ServiceNetSettings of `app`, else the defaults with the configuration value
// "download_max_unpacked_bytes" when it is set.
ServiceNetSettings service_net_settings(const AppHandle& app);

}  // namespace kestrafin::account
