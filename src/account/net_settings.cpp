/*
 * Chooses the time-outs and limits for network work; a registered NetSettings wins as a whole, and
 * the configuration is then not consulted.
 */
#include "account/net_settings.hpp"

#include <string>

namespace kestrafin::account {

NetSettings net_settings(const AppHandle& app) {
  if (auto settings = app.try_state<NetSettings>()) return *settings;
  NetSettings settings;
  constexpr const char* key = "download_max_unpacked_bytes";
  try {
    if (app.config().has(key)) settings.max_unpacked_bytes = std::stoull(app.config().text(key));
  } catch (const std::exception&) {
    // A value that is not a number keeps the default.
  }
  return settings;
}

// Settings are looked up on each call, so the client reflects what is registered now.
net::Client account_service_client(const AppHandle& app) {
  auto settings = net_settings(app);
  return net::Client({.timeout = settings.service_timeout, .ca_file = settings.ca_file});
}

}  // namespace kestrafin::account
