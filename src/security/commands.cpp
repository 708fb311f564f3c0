/*
 * Connects the token and secret commands to the settings store and the encryption functions. Each
 * handler takes what it needs from the context's app at call time, so registration itself reads no
 * settings or configuration.
 */
#include "security/commands.hpp"

#include "security/secrets.hpp"
#include "security/settings_store.hpp"

namespace kestrafin::security {

void register_security_commands(CommandRegistry& registry) {
  registry.bind<cmd::ReadToken>(
      [](CommandContext& context, const cmd::ReadToken::Args&) -> Outcome { return read_settings(context.app()); });

  registry.bind<cmd::SaveToken>([](CommandContext& context, const cmd::SaveToken::Args& args) -> Outcome {
    // Only the message of a failed write reaches the caller; a successful one answers with null.
    if (auto written = write_settings(args.token, context.app()); !written)
      return Outcome::failure(written.error().message);
    return nullptr;
  });

  registry.bind<cmd::EncryptSecret>([](CommandContext& context, const cmd::EncryptSecret::Args& args) -> Outcome {
    return Json(encrypt_secret(context.app().config(), args.secret));
  });

  registry.bind<cmd::DecryptSecret>([](CommandContext& context, const cmd::DecryptSecret::Args& args) -> Outcome {
    return Json(decrypt_secret(context.app().config(), args.secret));
  });
}

}  // namespace kestrafin::security
