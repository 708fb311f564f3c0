/*
 * Passes one registry through the four groups of version control commands, local, credential,
 * hosting and remote, each binding its own.
 */
#include "vcs/commands.hpp"

#include "vcs/credential_commands.hpp"
#include "vcs/hosting_commands.hpp"
#include "vcs/local_commands.hpp"
#include "vcs/remote_commands.hpp"

namespace kestrafin::vcs {

void register_vcs_commands(CommandRegistry& registry) {
  register_local_git_commands(registry);
  register_credential_commands(registry);
  register_hosting_commands(registry);
  register_remote_git_commands(registry);
}

}  // namespace kestrafin::vcs
