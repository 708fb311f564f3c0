#pragma once

#include "core/registry.hpp"

namespace kestrafin::cloud {

// Binds the bodies of this subsystem's commands.
void register_cloud_commands(CommandRegistry& registry);

}  // namespace kestrafin::cloud
