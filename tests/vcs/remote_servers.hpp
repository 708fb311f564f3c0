#pragma once

// Real git remotes on 127.0.0.1 for the authentication tests: smart HTTP over TLS with Basic
// authentication (git http-backend behind a cpp-httplib server), and SSH (Debian's sshd with
// its own configuration and host key, logging in as the account "git").

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/local_server.hpp"
#include "support/test_app.hpp"

namespace kestrafin::testing {

// A program started in the background and stopped by its pid when destroyed.
class BackgroundProcess {
 public:
  // Standard output and error go to `log`.
  BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& log,
                    const std::vector<std::string>& environment = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  pid_t pid() const { return pid_; }
  bool running();

 private:
  pid_t pid_ = -1;
};

// Waits until something accepts connections on 127.0.0.1:port; false after a generous limit
// or when `process` ended first.
bool wait_for_port(int port, BackgroundProcess& process);

// Smart HTTP over TLS for the bare repositories under `root`, answering 401 to requests
// without the right Basic credentials. Addresses use the name localhost, since the TLS
// library in libgit2 does not match IP addresses in certificates.
class GitHttpsServer {
 public:
  GitHttpsServer(std::filesystem::path root, const TestCertificates& certificates, std::string user,
                 std::string password);
  int port() const { return server_.port(); }
  // "https://localhost:{port}/{relative}".
  std::string url(const std::string& relative) const;
  int unauthorized_answers() const { return unauthorized_; }

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  std::filesystem::path root_;
  std::string expected_authorization_;
  LocalServer server_;
  std::atomic<int> unauthorized_ = 0;
};

// Points libgit2 at `ca` as the only trusted certificate authority (process-wide).
void trust_only(const std::filesystem::path& ca);

// sshd on 127.0.0.1 that lets the account "git" in with the keys in authorized_keys().
// Throws (failing the test) when it cannot start.
class SshServer {
 public:
  explicit SshServer(const std::filesystem::path& folder);
  int port() const { return port_; }
  std::filesystem::path authorized_keys() const { return folder_ / "authorized_keys"; }
  // The "[127.0.0.1]:port key" line for known_hosts.
  std::string known_hosts_line() const;
  // "ssh://git@127.0.0.1:{port}{absolute path}".
  std::string url(const std::filesystem::path& repository) const;

 private:
  std::filesystem::path folder_;
  int port_ = 0;
  std::unique_ptr<BackgroundProcess> process_;
};

// Writes $HOME/.ssh/known_hosts, where libgit2 looks, with exactly these lines.
void write_known_hosts(const std::vector<std::string>& lines);

// Makes an ed25519 key pair at `path` / `path`.pub, with `passphrase` ("" for none).
void make_ssh_key(const std::filesystem::path& path, const std::string& passphrase = "");

// Lets the account "git" read and write the bare repository at `path` (shared with the
// world, so objects either side writes stay writable by the other) and pass through the
// folders above it up to `top` (temporary folders are private to their owner).
void share_with_git_account(const std::filesystem::path& path, const std::filesystem::path& top);

}  // namespace kestrafin::testing
