#include "security/commands.hpp"

namespace kestrafin::security {

void register_security_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::security
