#include "project/commands.hpp"

namespace kestrafin::project {

void register_project_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::project
