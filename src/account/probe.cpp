/*
 * Sends a GET and judges only whether a response head came back, ignoring its status.
 */
#include "account/probe.hpp"

namespace kestrafin::account {

bool probe_address(std::string_view url, const NetSettings& settings) {
  net::Client client({.timeout = settings.probe_timeout, .ca_file = settings.ca_file});
  return client.send_head_only(net::Request::get(std::string(url))).ok();
}

}  // namespace kestrafin::account
