#pragma once

// Authentication of every git operation that talks to the remote "origin": the project's
// stored credentials are offered to libgit2 in a fixed order through one credential callback.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/json.hpp"
#include "vcs/credential_helper.hpp"
#include "vcs/git_library.hpp"

namespace kestrafin::vcs {

// What the credential callback remembers during one git operation.
struct CredentialState {
  AppHandle app;
  Json credentials;                      // the project's stored credentials, secrets still sealed
  git_repository* repository = nullptr;  // borrowed from the command
  std::string remote_url;
  bool memory_key_tried = false;
  bool agent_tried = false;
  std::chrono::milliseconds helper_timeout{60000};
  // The credential helpers' answer, asked once per operation: libgit2 calls back after each
  // refused login, and the helpers would only say the same again.
  std::optional<std::optional<HelperAnswer>> helper_answer;
  // The first reference the remote refused during a push, and its reason (the callbacks
  // share one payload, so the push's report lands here too).
  std::optional<std::pair<std::string, std::string>> refused_reference;
};

// Remote callbacks whose payload (the callback state) lives as long as this object.
class RemoteCallbacks {
 public:
  explicit RemoteCallbacks(std::unique_ptr<CredentialState> state);
  const git_remote_callbacks& get() const { return callbacks_; }
  CredentialState& state() { return *state_; }

 private:
  std::unique_ptr<CredentialState> state_;
  git_remote_callbacks callbacks_;
};

RemoteCallbacks remote_callbacks_from_creds(const AppHandle& app, const std::string& project_id,
                                            git_repository* repository, const std::string& remote_url);

// libgit2's credential callback; `payload` is a CredentialState.
int stored_credentials_callback(git_credential** out, const char* url, const char* username_from_url,
                                unsigned int allowed_types, void* payload);

// libgit2's per-reference push report; records the first refusal in the CredentialState.
int record_refused_reference(const char* reference, const char* status, void* payload);

// Fetches `refspecs` from "origin" with the project's credentials; returns libgit2's code
// (0 on success, the failure recorded as libgit2's last error otherwise).
int fetch_origin(const AppHandle& app, const std::string& project_id, git_repository* repository,
                 const std::vector<std::string>& refspecs);

}  // namespace kestrafin::vcs
