#pragma once

#include "core/registry.hpp"

namespace kestrafin::vcs {

// Binds the bodies of this subsystem's commands.
void register_vcs_commands(CommandRegistry& registry);

}  // namespace kestrafin::vcs
