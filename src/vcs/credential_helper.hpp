#pragma once

// The user's git credential helpers, asked for a user name and password by git's
// credential-helper protocol ("get"), with what the repository's git configuration says.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vcs/git_library.hpp"

namespace kestrafin::vcs {

// The parts of a remote address that the helper protocol sends. `host` carries ":port"
// when the address has one; `path` has no leading slash.
struct RemoteAddressParts {
  std::string protocol;
  std::string host;
  std::string path;
};

// nullopt for an address that is no URL (the short SSH form "user@host:path").
std::optional<RemoteAddressParts> split_remote_address(const std::string& address);

// What the configuration says for one address: every helper value in order, the first
// configured user name and the first path flag.
struct HelperSettings {
  std::vector<std::string> helpers;
  std::optional<std::string> username;
  bool use_http_path = false;
};

// Reads "credential.<address>.<name>", "credential.<protocol>://<host>.<name>" and
// "credential.<name>" for helper, username and useHttpPath, in that order. Returns the
// libgit2 failure code of a configuration that cannot be read (its error left recorded).
int read_helper_settings(git_config* config, const std::string& address, HelperSettings& settings);

// The program and arguments a helper value runs as, "get" last:
//   "!cmd args"       -> /bin/sh -c "cmd args get" (the value is a shell command by definition)
//   "/path/to/helper" -> the path as it stands, then "get" (no shell)
//   "name args"       -> git credential-name args get (split at white space, no shell)
// nullopt for an empty value.
std::optional<std::vector<std::string>> helper_command(const std::string& value);

struct HelperAnswer {
  std::optional<std::string> username;
  std::optional<std::string> password;
  bool complete() const { return username && password; }
};

// Runs one helper: `input` on its standard input (closed after writing), standard error
// discarded, GIT_TERMINAL_PROMPT=0, in a process group of its own that is killed when it
// runs past `timeout`. A helper that cannot start, fails, or times out answers nothing.
HelperAnswer run_credential_helper(const std::vector<std::string>& command, const std::string& input,
                                   std::chrono::milliseconds timeout);

// Asks the configured helpers one after the other for `address`; the first user name and
// the first password found win. Returns nullopt when no helper is configured, and the
// configuration's failure code through `config_error` when it cannot be read.
std::optional<HelperAnswer> ask_credential_helpers(git_repository* repository, const std::string& address,
                                                   std::chrono::milliseconds timeout, int& config_error);

}  // namespace kestrafin::vcs
