#include "account/service_net.hpp"

namespace kestrafin::account {

ServiceNetSettings service_net_settings(const AppHandle& app) {
  if (auto settings = app.try_state<ServiceNetSettings>()) return *settings;
  return {};
}

}  // namespace kestrafin::account
