#pragma once

#include <string>

#include "core/registry.hpp"

namespace kestrafin::vcs {

// Git commands on the working copy: inspection, history, branches, commits, merges, file versions.
void register_local_git_commands(CommandRegistry& registry);

// The body of get_repo_status: the compact JSON text of the status list of the repository at
// `repo_path`. Throws GitError (RepoOpenError when it cannot be opened). Exposed for the
// benchmark.
std::string repo_status_text(const std::string& repo_path);

}  // namespace kestrafin::vcs
