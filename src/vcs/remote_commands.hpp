#pragma once

#include "core/registry.hpp"

namespace kestrafin::vcs {

// Git commands that reach the remote: check_auth, pull, push, remote branch file versions.
void register_remote_git_commands(CommandRegistry& registry);

}  // namespace kestrafin::vcs
