#include "vcs/remote_commands.hpp"

namespace kestrafin::vcs {

void register_remote_git_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::vcs
