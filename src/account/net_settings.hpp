#pragma once

// How this subsystem reaches its peers: the account service and its probe, the release
// storage (version check and downloads), the issue tracker. The program uses the defaults;
// a test registers its own value as managed state to shorten waits or to trust its own
// certificate authority.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/app.hpp"
#include "net/http.hpp"

namespace kestrafin::account {

struct NetSettings {
  // Every request to the account service ends after this long, counted as "service not
  // reachable", so one peer that never answers cannot hold the session task for good.
  std::chrono::milliseconds service_timeout = std::chrono::seconds(120);
  // How long the reachability probe waits for a response head.
  std::chrono::milliseconds probe_timeout = std::chrono::seconds(7);
  // Whole-request caps of a download and of the version check, from the start of
  // connecting to the last body byte.
  std::chrono::milliseconds download_timeout = std::chrono::seconds(1800);
  std::chrono::milliseconds version_timeout = std::chrono::seconds(15);
  std::optional<std::filesystem::path> ca_file;
  // How often download progress is sampled.
  std::chrono::milliseconds progress_interval = std::chrono::seconds(1);
  // The most a downloaded archive may unpack to, all files together.
  std::uint64_t max_unpacked_bytes = std::uint64_t{16} << 30;
};

// The managed NetSettings of `app`, else the defaults with the configuration value
// "download_max_unpacked_bytes" when it is set.
NetSettings net_settings(const AppHandle& app);

// A client for one request to the account service.
net::Client account_service_client(const AppHandle& app);

}  // namespace kestrafin::account
