#include "cloud/commands.hpp"

namespace kestrafin::cloud {

void register_cloud_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace kestrafin::cloud
