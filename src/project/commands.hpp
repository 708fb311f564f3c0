#pragma once

#include "core/registry.hpp"

namespace kestrafin::project {

// Binds the bodies of this subsystem's commands.
void register_project_commands(CommandRegistry& registry);

}  // namespace kestrafin::project
