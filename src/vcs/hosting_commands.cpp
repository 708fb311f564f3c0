#include "vcs/hosting_commands.hpp"

namespace kestrafin::vcs {

void register_hosting_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::vcs
