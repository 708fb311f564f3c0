#pragma once

#include "core/registry.hpp"

namespace kestrafin::vcs {

// store_creds, reset_creds, read_git_creds.
void register_credential_commands(CommandRegistry& registry);

}  // namespace kestrafin::vcs
