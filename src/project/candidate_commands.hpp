#pragma once

#include "core/registry.hpp"

namespace kestrafin::project {

// get_candidate_fns: existing functions proposed for a run of test steps.
void register_candidate_commands(CommandRegistry& registry);

}  // namespace kestrafin::project
