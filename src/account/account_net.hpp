#pragma once

// How this subsystem's requests to the account service and the probe are made. The
// program uses the defaults; a test registers its own value as managed state to shorten
// waits or to trust its own certificate authority.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/app.hpp"
#include "net/http.hpp"

namespace kestrafin::account {

struct AccountNetSettings {
  // Every request to the account service ends after this long, counted as "service not
  // reachable", so one peer that never answers cannot hold the session task for good.
  std::chrono::milliseconds service_timeout = std::chrono::seconds(120);
  // How long the reachability probe waits for a response head.
  std::chrono::milliseconds probe_timeout = std::chrono::seconds(7);
  std::optional<std::filesystem::path> ca_file;
};

// The managed AccountNetSettings of `app`, else the defaults.
AccountNetSettings account_net_settings(const AppHandle& app);

// A client for one request to the account service.
net::Client account_service_client(const AppHandle& app);

}  // namespace kestrafin::account
