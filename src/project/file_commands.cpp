#include "project/file_commands.hpp"

namespace kestrafin::project {

void register_file_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::project
