#pragma once

// The git steps the local and the remote commands share: HEAD and its commit, the
// configured identity, and recording the index as a commit.

#include <optional>
#include <string>
#include <vector>

#include "vcs/git_handles.hpp"
#include "vcs/git_library.hpp"

namespace kestrafin::vcs {

// Reads HEAD; nullopt when HEAD is an unborn branch (a repository without commits).
std::optional<Reference> read_head(git_repository* repo);

Commit peel_to_commit(git_reference* reference);

// A text value of the configuration; throws GitError when it is not set.
std::string config_text(git_config* config, const char* key);

// The author and committer of commits made here: user.name and user.email as libgit2
// reads them from every configuration level.
struct Identity {
  std::string name;
  std::string email;
};
Identity configured_identity(git_repository* repo);

Signature make_signature(const Identity& identity);

Tree write_index_tree(git_repository* repo, git_index* index);

// Records the index as a commit on HEAD with `parents` and the configured identity.
void commit_index(git_repository* repo, git_index* index, const Identity& identity, const std::string& message,
                  const std::vector<const git_commit*>& parents);

}  // namespace kestrafin::vcs
