#include "project/candidate_commands.hpp"

namespace kestrafin::project {

void register_candidate_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::project
