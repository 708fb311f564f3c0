#include "project/node_commands.hpp"

namespace kestrafin::project {

void register_node_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::project
