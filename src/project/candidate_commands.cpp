#include "project/candidate_commands.hpp"

#include "project/candidate_search.hpp"

namespace kestrafin::project {

void register_candidate_commands(CommandRegistry& registry) {
  registry.bind<cmd::GetCandidateFns>([](CommandContext&, const cmd::GetCandidateFns::Args& args) -> Outcome {
    return to_json(get_candidate_fns(args));
  });
}

}  // namespace kestrafin::project
