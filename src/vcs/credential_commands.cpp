/*
 * Binds the three credential commands to functions that work on the project given by `projId`, and
 * returns their Outcome unchanged.
 */
#include "vcs/credential_commands.hpp"

#include "vcs/git_credentials.hpp"

namespace kestrafin::vcs {

void register_credential_commands(CommandRegistry& registry) {
  registry.bind<cmd::StoreCreds>([](CommandContext& context, const cmd::StoreCreds::Args& args) -> Outcome {
    // Filled by position, so the order must match the members of CredentialFields. `projectId` is
    // one of these fields; `projId` is passed separately.
    CredentialFields fields{args.username,   args.password, args.publicKeyFile, args.privateKeyFile,
                            args.passphrase, args.apiToken, args.projectId};
    return store_git_credentials(context.app(), args.projId, fields);
  });
  registry.bind<cmd::ResetCreds>([](CommandContext& context, const cmd::ResetCreds::Args& args) -> Outcome {
    return reset_git_credentials(context.app(), args.projId);
  });
  registry.bind<cmd::ReadGitCreds>([](CommandContext& context, const cmd::ReadGitCreds::Args& args) -> Outcome {
    return load_git_credentials(context.app(), args.projId);
  });
}

}  // namespace kestrafin::vcs
