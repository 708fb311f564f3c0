#include "account/service_commands.hpp"

namespace kestrafin::account {

void register_service_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::account
