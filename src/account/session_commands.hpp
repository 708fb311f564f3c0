#pragma once

#include "core/registry.hpp"

namespace kestrafin::account {

// authenticate, ping, log_out, proxy_request.
void register_session_commands(CommandRegistry& registry);

}  // namespace kestrafin::account
