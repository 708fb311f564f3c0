/*
 * Builds the table of commands by creating one empty registry and passing it by reference through
 * each subsystem's registration function in turn; every call makes a separate registry and shares
 * ownership with the caller.
 */
#include "app/register_all.hpp"

#include "account/commands.hpp"
#include "cloud/commands.hpp"
#include "platform/commands.hpp"
#include "project/commands.hpp"
#include "security/commands.hpp"
#include "vcs/commands.hpp"

namespace kestrafin {

std::shared_ptr<CommandRegistry> build_command_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  platform::register_platform_commands(*registry);
  security::register_security_commands(*registry);
  project::register_project_commands(*registry);
  vcs::register_vcs_commands(*registry);
  account::register_account_commands(*registry);
  cloud::register_cloud_commands(*registry);
  return registry;
}

}  // namespace kestrafin
