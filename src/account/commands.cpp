/*
 * Fills the given command registry by passing it to the session registration, then the service
 * one.
 */
#include "account/commands.hpp"

#include "account/service_commands.hpp"
#include "account/session_commands.hpp"

namespace kestrafin::account {

void register_account_commands(CommandRegistry& registry) {
  register_session_commands(registry);
  register_service_commands(registry);
}

}  // namespace kestrafin::account
