/*
 * Binds the git commands on the working copy to the functions that carry them out. Each binding
 * takes the typed arguments and picks how the result is answered: text through answer_value, a
 * GitCommandReply through answer_reply with a failure form, and the repository search directly.
 * The command context goes unused because the paths come with the arguments.
 */
#include "vcs/local_commands.hpp"

#include <functional>
#include <string>

#include "protocol/commands.gen.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/local_steps.hpp"
#include "vcs/status_list.hpp"

namespace kestrafin::vcs {
namespace {

// Takes a callable and not a finished string, so that the work, and whatever it throws, happens
// inside answer_value. The text is wrapped as a JSON string: {"commit_logs":[]} reaches the caller
// as a string to parse, not as an object.
Outcome text_value(const std::function<std::string()>& body) {
  return answer_value([&] { return Json(body()); });
}

}  // namespace

void register_local_git_commands(CommandRegistry& registry) {
  // Needs no failure form, since a search that finds nothing answers with an empty string.
  registry.bind<cmd::FindGitRepo>(
      [](CommandContext&, const cmd::FindGitRepo::Args& args) { return Outcome(Json(find_git_repo(args.projPath))); });
  // Here and below the inner lambda captures args by reference, so it must run before the binding
  // returns and must not be stored.
  registry.bind<cmd::FindCurrentBranch>([](CommandContext&, const cmd::FindCurrentBranch::Args& args) {
    return answer_reply(FailureForm::numbered, [&] { return find_current_branch(args.repoPath); });
  });
  registry.bind<cmd::GetRepoStatus>([](CommandContext&, const cmd::GetRepoStatus::Args& args) {
    return text_value([&] { return status_list_text(args.repoPath); });
  });
  registry.bind<cmd::GetRepoBranches>([](CommandContext&, const cmd::GetRepoBranches::Args& args) {
    return text_value([&] { return repo_branches_text(args.repoPath); });
  });
  registry.bind<cmd::GetCommitHistory>([](CommandContext&, const cmd::GetCommitHistory::Args& args) {
    return text_value([&] { return commit_history_text(args.repoPath); });
  });
  registry.bind<cmd::GetOutgoingCommits>([](CommandContext&, const cmd::GetOutgoingCommits::Args& args) {
    return answer_reply(FailureForm::numbered, [&] { return outgoing_commits(args.repoPath, args.branchName); });
  });
  // Creating and checking out a branch use the raw failure form, unlike the other replies here,
  // which are numbered. The form is part of what the caller receives on failure.
  registry.bind<cmd::CreateBranch>([](CommandContext&, const cmd::CreateBranch::Args& args) {
    return answer_reply(FailureForm::raw, [&] { return create_branch(args.repoPath, args.branchName); });
  });
  registry.bind<cmd::CheckoutBranch>([](CommandContext&, const cmd::CheckoutBranch::Args& args) {
    return answer_reply(FailureForm::raw,
                        [&] { return checkout_branch(args.repoPath, args.targetBranchName, args.targetBranchType); });
  });
  registry.bind<cmd::ModifyFileStatus>([](CommandContext&, const cmd::ModifyFileStatus::Args& args) {
    return answer_reply(FailureForm::numbered,
                        [&] { return modify_file_status(args.repoPath, args.filePath, args.action); });
  });
  registry.bind<cmd::CreateCommit>([](CommandContext&, const cmd::CreateCommit::Args& args) {
    return answer_reply(FailureForm::numbered, [&] { return create_commit(args.repoPath, args.commitMessage); });
  });
  registry.bind<cmd::ContinueMerge>([](CommandContext&, const cmd::ContinueMerge::Args& args) {
    return answer_reply(FailureForm::numbered, [&] { return continue_merge(args.repoPath, args.commitMessage); });
  });
  registry.bind<cmd::AbortMerge>([](CommandContext&, const cmd::AbortMerge::Args& args) {
    return answer_reply(FailureForm::numbered, [&] { return abort_merge(args.repoPath); });
  });
  registry.bind<cmd::GitShow>([](CommandContext&, const cmd::GitShow::Args& args) {
    return answer_reply(FailureForm::numbered,
                        [&] { return show_file_version(args.repoPath, args.filePath, args.option); });
  });
}

}  // namespace kestrafin::vcs
