#pragma once

#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace kestrafin::vcs {

// The hosting service of a project's "origin", and the clients that list its pull
// requests (GitHub) or merge requests (GitLab). Read-only.

enum class GitProvider { github, gitlab, unknown };
const char* provider_name(GitProvider provider);

struct HostedRepoInfo {
  GitProvider provider = GitProvider::unknown;
  std::string owner;
  std::string repo;
  std::string api_token;                  // opened with decrypt_secret
  std::optional<std::string> project_id;  // GitLab only
};

// Owner and repository from an origin address, by the four origin patterns in order.
std::optional<std::pair<std::string, std::string>> match_origin(const Config& config, const std::string& address);

// The service, repository and credentials of a project, or one of the fixed failure texts.
Result<HostedRepoInfo> hosted_repo_info(const AppHandle& app, const std::string& repo_path,
                                        const std::string& project_id);

// "2024-03-05T14:07:09Z" (or with a fraction or an offset) as "2024-03-05 14:07:09 UTC".
std::optional<std::string> github_time(const std::string& iso);

// Record mappings; the GitHub ones fail with a text, the GitLab ones never fail.
Result<Json> pull_request_from_github(const Json& entry);
Json pull_request_from_gitlab(const Json& element);
Result<Json> file_diff_from_github(const Json& entry);
Json file_diff_from_gitlab(const Json& element);

// The two commands' bodies: the list, or a failure text.
Result<Json> list_pull_requests(const AppHandle& app, const std::string& repo_path, const std::string& project_id);
Result<Json> list_pull_request_files(const AppHandle& app, const std::string& repo_path, const std::string& project_id,
                                     std::uint64_t number);

}  // namespace kestrafin::vcs
