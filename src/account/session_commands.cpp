#include "account/session_commands.hpp"

#include "account/probe.hpp"

namespace kestrafin::account {

void register_session_commands(CommandRegistry& registry) {
  registry.bind<cmd::ProxyRequest>([](CommandContext& context, const cmd::ProxyRequest::Args& args) -> Outcome {
    return Json(probe_address(args.url, account_net_settings(context.app())));
  });
}

}  // namespace kestrafin::account
