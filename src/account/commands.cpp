#include "account/commands.hpp"

namespace kestrafin::account {

void register_account_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::account
