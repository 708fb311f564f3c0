#pragma once

#include <string>

#include "core/registry.hpp"

namespace kestrafin::vcs {

// Git commands on the working copy: inspection, history, branches, commits, merges, file versions.
void register_local_git_commands(CommandRegistry& registry);

}  // namespace kestrafin::vcs
