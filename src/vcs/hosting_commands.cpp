/*
 * Connects the two pull request commands to the hosting calls, handing on the app handle and the
 * typed arguments, and turns their Result into the Outcome that a command answers with.
 */
#include "vcs/hosting_commands.hpp"

#include "vcs/hosting.hpp"

namespace kestrafin::vcs {
namespace {

// On failure the error's message becomes the whole answer.
Outcome to_outcome(Result<Json> result) {
  if (!result) return Outcome::failure(result.error().message);
  return std::move(*result);
}

}  // namespace

void register_hosting_commands(CommandRegistry& registry) {
  registry.bind<cmd::GetPrs>([](CommandContext& context, const cmd::GetPrs::Args& args) {
    return to_outcome(list_pull_requests(context.app(), args.repoPath, args.projId));
  });
  registry.bind<cmd::GetPrFiles>([](CommandContext& context, const cmd::GetPrFiles::Args& args) {
    return to_outcome(list_pull_request_files(context.app(), args.repoPath, args.projId, args.pullNumber));
  });
}

}  // namespace kestrafin::vcs
