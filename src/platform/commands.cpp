/*
 * Binds the platform commands to the functions that do the work, adding only argument passing and
 * result wrapping. Commands with nothing to report answer null.
 */
#include "platform/commands.hpp"

#include "core/session_state.hpp"
#include "platform/system.hpp"

namespace kestrafin::platform {

void register_platform_commands(CommandRegistry& registry) {
  registry.bind<cmd::MachineInfo>([](CommandContext&, const cmd::MachineInfo::Args&) -> Outcome {
    return machine_info_from(read_hardware_addresses(), read_host_name());
  });

  registry.bind<cmd::GetSystemArchitecture>([](CommandContext& context, const cmd::GetSystemArchitecture::Args&) {
    // The local runner below is built only when no managed one is found.
    if (auto runner = context.app().try_state<ProgramRunner>()) return system_architecture(*runner);
    SystemProgramRunner runner;
    return system_architecture(runner);
  });

  registry.bind<cmd::KillProcessWithChildren>(
      [](CommandContext&, const cmd::KillProcessWithChildren::Args& args) -> Outcome {
        // Returns nothing, so a refused or vanished pid also answers null.
        kill_process_with_children(args.pid);
        return nullptr;
      });

  registry.bind<cmd::ResetPingValues>([](CommandContext&, const cmd::ResetPingValues::Args&) -> Outcome {
    reset_ping_values();
    return nullptr;
  });
}

}  // namespace kestrafin::platform
