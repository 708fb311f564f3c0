#include "cloud/commands.hpp"

#include "cloud/kestrafin_db.hpp"

namespace kestrafin::cloud {

void register_cloud_commands(CommandRegistry& registry) {
  registry.bind<cmd::GetKestrafinSessionSnapshot>(
      [](CommandContext& context, const cmd::GetKestrafinSessionSnapshot::Args& args) {
        return session_snapshot(context.app().paths(), args.testSessionId, args.stepsLimit);
      });
}

}  // namespace kestrafin::cloud
