#include "vcs/local_commands.hpp"

namespace kestrafin::vcs {

void register_local_git_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::vcs
