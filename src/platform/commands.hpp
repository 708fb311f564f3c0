#pragma once

#include "core/registry.hpp"

namespace kestrafin::platform {

// machine_info, get_system_architecture, kill_process_with_children, reset_ping_values.
// get_system_architecture starts programs through the managed ProgramRunner when one is
// registered (tests), else through the system.
void register_platform_commands(CommandRegistry& registry);

}  // namespace kestrafin::platform
