#pragma once

// The bodies of the git commands on the working copy, one file per concern:
// local_history.cpp (the repository, its branches and history), local_changes.cpp (branch
// switches, staging, commits, merges), file_versions.cpp (a file at HEAD, in the index or
// in the working tree). local_commands.cpp binds them.

#include <string>

#include "vcs/gitutils.hpp"

namespace kestrafin::vcs {

// The repository folder above or at `project_path`, or "".
std::string find_git_repo(const std::string& project_path);
GitCommandReply find_current_branch(const std::string& repo_path);
std::string repo_branches_text(const std::string& repo_path);
std::string commit_history_text(const std::string& repo_path);
GitCommandReply outgoing_commits(const std::string& repo_path, const std::string& branch_name);

GitCommandReply create_branch(const std::string& repo_path, const std::string& branch_name);
GitCommandReply checkout_branch(const std::string& repo_path, const std::string& target_name,
                                const std::string& target_type);
GitCommandReply modify_file_status(const std::string& repo_path, const std::string& file_path,
                                   const std::string& action);
GitCommandReply create_commit(const std::string& repo_path, const std::string& message);
GitCommandReply continue_merge(const std::string& repo_path, const std::string& message);
GitCommandReply abort_merge(const std::string& repo_path);

// option "H" (HEAD), "I" (index) or "W" (working tree).
GitCommandReply show_file_version(const std::string& repo_path, const std::string& file_path,
                                  const std::string& option);

}  // namespace kestrafin::vcs
