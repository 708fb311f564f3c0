#include "vcs/credential_commands.hpp"

namespace kestrafin::vcs {

void register_credential_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::vcs
