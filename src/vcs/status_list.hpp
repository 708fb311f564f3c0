#pragma once

#include <string>

namespace kestrafin::vcs {

// The compact JSON text of the status list of the repository at `repo_path`: one
// {path: [status numbers]} object per entry of libgit2's status list, in its order.
// Throws GitError (RepoOpenError when the repository cannot be opened).
std::string status_list_text(const std::string& repo_path);

}  // namespace kestrafin::vcs
