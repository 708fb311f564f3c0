#pragma once

#include "core/registry.hpp"

namespace kestrafin::project {

// The project database and node graph commands.
void register_node_commands(CommandRegistry& registry);

}  // namespace kestrafin::project
