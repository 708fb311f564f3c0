/*
 * Connects the sign-in, login-check, sign-out and reachability commands to their implementations.
 * Apart from sign-in, whose Outcome is passed on as it is, the handlers build their own results
 * and do not return a failure.
 */
#include "account/session_commands.hpp"

#include "account/login_check.hpp"
#include "account/probe.hpp"
#include "account/sign_in.hpp"
#include "security/settings_store.hpp"

namespace kestrafin::account {

void register_session_commands(CommandRegistry& registry) {
  registry.bind<cmd::Authenticate>(
      [](CommandContext& context, const cmd::Authenticate::Args&) { return authenticate(context.app()); });

  registry.bind<cmd::Ping>([](CommandContext& context, const cmd::Ping::Args& args) -> Outcome {
    return Json(verify_login(context.app(), args.allowRetry));
  });

  registry.bind<cmd::LogOut>([](CommandContext& context, const cmd::LogOut::Args&) -> Outcome {
    // The settings go first, so a window that reacts to the event by checking again finds no
    // token.
    security::delete_settings(context.app());
    context.app().emit(login_complete_event, Json(std::string(status_unauthorized)));
    return nullptr;
  });

  registry.bind<cmd::ProxyRequest>([](CommandContext& context, const cmd::ProxyRequest::Args& args) -> Outcome {
    return Json(probe_address(args.url, net_settings(context.app())));
  });
}

}  // namespace kestrafin::account
