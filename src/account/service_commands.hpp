#pragma once

#include "core/registry.hpp"

namespace kestrafin::account {

// download_file, get_ide_min_version, create_jira_ticket.
void register_service_commands(CommandRegistry& registry);

}  // namespace kestrafin::account
