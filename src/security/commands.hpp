#pragma once

#include "core/registry.hpp"

namespace kestrafin::security {

// Binds the bodies of this subsystem's commands.
void register_security_commands(CommandRegistry& registry);

}  // namespace kestrafin::security
