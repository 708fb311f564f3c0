#include "vcs/commands.hpp"

namespace kestrafin::vcs {

void register_vcs_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::vcs
