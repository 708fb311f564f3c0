#pragma once

#include "core/registry.hpp"

namespace kestrafin::vcs {

// get_prs, get_pr_files.
void register_hosting_commands(CommandRegistry& registry);

}  // namespace kestrafin::vcs
