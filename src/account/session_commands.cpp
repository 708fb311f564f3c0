#include "account/session_commands.hpp"

namespace kestrafin::account {

void register_session_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::account
