/*
 * Takes the timeouts and CA file from the app's managed state, else the defaults, and builds the
 * account service's client from them.
 */
#include "account/account_net.hpp"

namespace kestrafin::account {

AccountNetSettings account_net_settings(const AppHandle& app) {
  if (auto settings = app.try_state<AccountNetSettings>()) return *settings;
  return {};
}

net::Client account_service_client(const AppHandle& app) {
  auto settings = account_net_settings(app);
  return net::Client({.timeout = settings.service_timeout, .ca_file = settings.ca_file});
}

}  // namespace kestrafin::account
