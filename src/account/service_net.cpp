#include "account/service_net.hpp"

#include <string>

namespace kestrafin::account {

ServiceNetSettings service_net_settings(const AppHandle& app) {
  if (auto settings = app.try_state<ServiceNetSettings>()) return *settings;
  ServiceNetSettings settings;
  constexpr const char* key = "download_max_unpacked_bytes";
  try {
    if (app.config().has(key)) settings.max_unpacked_bytes = std::stoull(app.config().text(key));
  } catch (const std::exception&) {
    // A value that is not a number keeps the default.
  }
  return settings;
}

}  // namespace kestrafin::account
