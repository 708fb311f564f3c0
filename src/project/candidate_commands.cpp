#include "project/candidate_commands.hpp"

#include "project/candidate_search.hpp"

namespace kestrafin::project {

void register_candidate_commands(CommandRegistry& registry) {
  registry.bind<cmd::GetCandidateFns>([](CommandContext&, const cmd::GetCandidateFns::Args& args) -> Outcome {
    auto proposals = get_candidate_fns(args);
    if (auto text = proposals_json_text(proposals)) return Outcome::success_text(std::move(*text));
    return to_json(proposals);  // the JSON writer names the text that is not UTF-8
  });
}

}  // namespace kestrafin::project
