#pragma once

#include "core/registry.hpp"

namespace kestrafin::account {

// Binds the bodies of this subsystem's commands.
void register_account_commands(CommandRegistry& registry);

}  // namespace kestrafin::account
