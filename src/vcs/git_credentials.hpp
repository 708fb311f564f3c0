#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/json.hpp"

namespace kestrafin::vcs {

// A project's credentials for its git remote and its hosting service's API, kept as one
// compact JSON object in "<projId>__gitconfig.json" in the application-data folder;
// "gitconfig.json" beside it is a read-only fallback for projects without a file of their
// own. Passwords, key passphrases, private keys and API tokens are stored sealed with
// encrypt_secret.

// Fields that store_creds merges into the file; absent fields are not given.
struct CredentialFields {
  std::optional<std::string> username, password, public_key_file, private_key_file, passphrase, api_token, project_id;
};

// The file for `project_id`: the project's own when writing or when it exists, else the
// shared one. nullopt when the id cannot name a file ("/", "\\", ":", NUL or "..").
std::optional<std::filesystem::path> git_creds_path(const AppHandle& app, const std::string& project_id, bool writing);

// The stored value as it is (secrets still sealed); {} when missing, unreadable or not JSON.
Json load_git_credentials(const AppHandle& app, const std::string& project_id);

// The command replies: {code, message}.
Json store_git_credentials(const AppHandle& app, const std::string& project_id, const CredentialFields& fields);
Json reset_git_credentials(const AppHandle& app, const std::string& project_id);

// Removes the copies that writes killed before their rename left beside the credentials
// files (run at start).
void remove_stale_credentials_copies(const AppHandle& app);

}  // namespace kestrafin::vcs
