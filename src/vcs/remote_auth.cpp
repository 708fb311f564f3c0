#include "vcs/remote_auth.hpp"

#include <cstdio>
#include <optional>

#include "core/text.hpp"
#include "security/secrets.hpp"
#include "vcs/git_credentials.hpp"
#include "vcs/gitutils.hpp"

namespace kestrafin::vcs {
namespace {

// SSH keys and the agent always log in as "git", whatever the address says.
constexpr const char* ssh_user = "git";

std::optional<std::string> stored_text(const Json& credentials, const char* key) {
  if (!credentials.is_object()) return std::nullopt;
  auto found = credentials.find(key);
  if (found == credentials.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string opened_secret(const CredentialState& state, const char* key) {
  return security::decrypt_secret(state.app.config(), stored_text(state.credentials, key).value_or(""));
}

// Writes the failure of a credential that cannot be made and leaves it as libgit2's error
// of the operation, so the operation fails with this text.
int credential_failure(int code) {
  GitFailure failure = capture_git_failure(code);
  const std::string text = git_error_text(failure);
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
  git_error_set_str(failure.error_class == GIT_ERROR_NONE ? GIT_ERROR_CALLBACK : failure.error_class, text.c_str());
  return code;
}

int memory_key_credential(git_credential** out, CredentialState& state) {
  const auto public_key = stored_text(state.credentials, "public_key");
  const std::optional<std::string> stored_passphrase = stored_text(state.credentials, "passphrase");
  const std::string passphrase = opened_secret(state, "passphrase");
  state.memory_key_tried = true;
  const std::string private_key = opened_secret(state, "private_key");
  const bool no_passphrase = !stored_passphrase || stored_passphrase->empty();
  return git_credential_ssh_key_memory_new(out, ssh_user, public_key->c_str(), private_key.c_str(),
                                           no_passphrase ? nullptr : passphrase.c_str());
}

// How long one credential helper may run; a configuration value, since a helper that asks
// the user in a window of its own may legitimately take a while.
std::chrono::milliseconds helper_timeout(const AppHandle& app) {
  constexpr const char* key = "git_credential_helper_timeout_seconds";
  try {
    if (app.config().has(key)) {
      const long long seconds = std::stoll(app.config().text(key));
      if (seconds > 0) return std::chrono::milliseconds(seconds * 1000);
    }
  } catch (const std::exception&) {
  }
  return std::chrono::milliseconds(60000);
}

// The user's git credential helpers, for a login the transport asks for and nothing stored
// answers. Answers 1 when no helper is configured (the next step applies).
int helper_credential(git_credential** out, CredentialState& state) {
  if (!state.helper_answer) {
    int config_error = 0;
    auto answer = ask_credential_helpers(state.repository, state.remote_url, state.helper_timeout, config_error);
    if (config_error < 0) return config_error;
    state.helper_answer = std::move(answer);
  }
  const std::optional<HelperAnswer>& answer = *state.helper_answer;
  if (!answer) return 1;
  if (!answer->complete()) {
    git_error_set_str(GIT_ERROR_CALLBACK, "failed to acquire username/password from local configuration");
    return GIT_ERROR;
  }
  return git_credential_userpass_plaintext_new(out, answer->username->c_str(), answer->password->c_str());
}

// Makes the credential for this call by the fixed order; returns libgit2's code.
int choose_credential(git_credential** out, CredentialState& state, unsigned int offered) {
  const Json& stored = state.credentials;
  if ((offered & GIT_CREDENTIAL_SSH_MEMORY) != 0 && !state.memory_key_tried && stored_text(stored, "public_key") &&
      stored_text(stored, "private_key"))
    return memory_key_credential(out, state);
  if ((offered & GIT_CREDENTIAL_SSH_KEY) != 0 && !state.agent_tried) {
    state.agent_tried = true;
    return git_credential_ssh_key_from_agent(out, ssh_user);
  }
  const auto username = stored_text(stored, "username");
  if ((offered & GIT_CREDENTIAL_USERPASS_PLAINTEXT) != 0 && username && stored_text(stored, "password")) {
    std::fputs("Password", stdout);
    std::fflush(stdout);
    const std::string password = opened_secret(state, "password");
    return git_credential_userpass_plaintext_new(out, username->c_str(), password.c_str());
  }
  // The helpers answer a user name and password, so they are asked when that is what the
  // transport can use.
  if ((offered & GIT_CREDENTIAL_USERPASS_PLAINTEXT) != 0) {
    if (int code = helper_credential(out, state); code <= 0) return code;
  }
  // libgit2 asks for a user name alone for an SSH address without one; a user name and
  // password would not be of the asked type and so would never be used.
  if ((offered & GIT_CREDENTIAL_USERNAME) != 0)
    return git_credential_username_new(out, username.value_or(ssh_user).c_str());
  return git_credential_default_new(out);
}

}  // namespace

RemoteCallbacks::RemoteCallbacks(std::unique_ptr<CredentialState> state) : state_(std::move(state)) {
  git_remote_init_callbacks(&callbacks_, GIT_REMOTE_CALLBACKS_VERSION);
  callbacks_.credentials = stored_credentials_callback;
  callbacks_.payload = state_.get();
}

RemoteCallbacks remote_callbacks_from_creds(const AppHandle& app, const std::string& project_id,
                                            git_repository* repository, const std::string& remote_url) {
  auto state = std::make_unique<CredentialState>(CredentialState{app, load_git_credentials(app, project_id), repository,
                                                                 remote_url, false, false, helper_timeout(app),
                                                                 std::nullopt, std::nullopt});
  return RemoteCallbacks(std::move(state));
}

int stored_credentials_callback(git_credential** out, const char* url, const char* username_from_url,
                                unsigned int allowed_types, void* payload) {
  if ((url != nullptr && !is_valid_utf8(url)) || (username_from_url != nullptr && !is_valid_utf8(username_from_url)))
    return GIT_PASSTHROUGH;
  auto& state = *static_cast<CredentialState*>(payload);
  const unsigned int offered = allowed_types & 0x7f;
  git_credential* credential = nullptr;
  const int code = choose_credential(&credential, state, offered);
  if (code < 0) return credential_failure(code);
  if ((credential->credtype & offered) == 0) {
    git_credential_free(credential);
    return GIT_PASSTHROUGH;
  }
  *out = credential;
  return 0;
}

int record_refused_reference(const char* reference, const char* status, void* payload) {
  auto& state = *static_cast<CredentialState*>(payload);
  if (status != nullptr && !state.refused_reference)
    state.refused_reference.emplace(reference == nullptr ? "" : reference, status);
  return 0;
}

int fetch_origin(const AppHandle& app, const std::string& project_id, git_repository* repository,
                 const std::vector<std::string>& refspecs) {
  ensure_libgit2();
  Remote remote;
  if (int code = git_remote_lookup(out(remote), repository, "origin"); code < 0) return code;
  const char* url = git_remote_url(remote.get());
  RemoteCallbacks callbacks = remote_callbacks_from_creds(app, project_id, repository, url == nullptr ? "" : url);
  git_fetch_options options;
  git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
  options.callbacks = callbacks.get();
  std::vector<char*> pointers;
  for (const auto& refspec : refspecs) pointers.push_back(const_cast<char*>(refspec.c_str()));
  git_strarray specs = {pointers.data(), pointers.size()};
  return git_remote_fetch(remote.get(), &specs, &options, nullptr);
}

}  // namespace kestrafin::vcs
