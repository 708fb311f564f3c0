/*
 * Binds the project commands by passing one registry to the node, candidate and file groups in
 * turn.
 */
#include "project/commands.hpp"

#include "project/candidate_commands.hpp"
#include "project/file_commands.hpp"
#include "project/node_commands.hpp"

namespace kestrafin::project {

void register_project_commands(CommandRegistry& registry) {
  register_node_commands(registry);
  register_candidate_commands(registry);
  register_file_commands(registry);
}

}  // namespace kestrafin::project
