/*
 * Runs real git servers on the loopback address: a TLS server that hands each authorized request
 * to git http-backend as a CGI program, and an sshd child process with a generated configuration.
 * An HTTPS request passes the credential check, becomes environment variables plus a body, and the
 * program's output is split into headers and body for the answer. For SSH, the host key, key list
 * and configuration must exist before the daemon is forked, and the constructor returns only once
 * the port accepts connections. The other helpers prepare keys, known hosts, folder permissions
 * and libgit2's trusted certificate.
 */
#include "remote_servers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <git2.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "local_git_fixture.hpp"
#include "support/process.hpp"

extern char** environ;

namespace kestrafin::testing {
namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit letters, with "=" for each missing
// byte. "ab" becomes 0x616200, whose groups 24, 22 and 8 give "YWI=". Empty text gives an empty
// string.
std::string base64(const std::string& text) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    // The cast keeps bytes from 0x80 up from being sign-extended over the other bits of the group.
    unsigned value = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) value |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) value |= static_cast<unsigned char>(text[i + 2]);
    out += alphabet[(value >> 18) & 63];
    out += alphabet[(value >> 12) & 63];
    out += i + 1 < text.size() ? alphabet[(value >> 6) & 63] : '=';
    out += i + 2 < text.size() ? alphabet[value & 63] : '=';
  }
  return out;
}

void run_checked(const std::vector<std::string>& argv) {
  auto result = run_process(argv);
  if (result.exit_status != 0)
    throw std::runtime_error(argv[0] + " failed: " + result.standard_error + result.standard_output);
}

std::string read_all(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& log,
                                     const std::vector<std::string>& environment) {
  std::vector<std::string> env_storage;
  for (char** entry = environ; *entry != nullptr; ++entry) env_storage.emplace_back(*entry);
  env_storage.insert(env_storage.end(), environment.begin(), environment.end());
  std::vector<char*> envp, args;
  // The pointers lead into the strings' own buffers, so env_storage must not grow or change once
  // this loop has begun.
  for (auto& entry : env_storage) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& arg : argv_copy) args.push_back(arg.data());
  args.push_back(nullptr);
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) throw std::runtime_error("cannot open " + log.string());
  // Both arrays are finished before the fork, so the child makes only plain system calls;
  // allocating there could deadlock if another thread held the heap lock. execve searches no PATH,
  // so argv[0] must be a full path. A failed exec does not throw here: the child exits with 127
  // and running() turns false.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(log_fd);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

bool BackgroundProcess::running() {
  if (pid_ < 0) return false;
  int status = 0;
  // A successful wait reaps the child and frees its pid for reuse, so pid_ is cleared to keep the
  // destructor from signalling a stranger.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool wait_for_port(int port, BackgroundProcess& process) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit && process.running()) {
    // Each attempt takes a new socket, because the state of one whose connect failed is
    // unspecified.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// ---- HTTPS ----

GitHttpsServer::GitHttpsServer(std::filesystem::path root, const TestCertificates& certificates, std::string user,
                               std::string password)
    : root_(std::move(root)),
      expected_authorization_("Basic " + base64(user + ":" + password)),
      server_(certificates.certificate, certificates.key) {
  // One handler serves both methods: git's smart protocol announces refs over GET and exchanges
  // packs over POST.
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
  server_.server().Get(".*", handler);
  server_.server().Post(".*", handler);
  // The library's 5-second waits are too short for a sanitizer build on a busy machine: a
  // client pausing between a request's parts, or reusing a connection the server had
  // already dropped, fails with a bare TLS error.
  constexpr int kPatientSeconds = 60;
  server_.server().set_read_timeout(kPatientSeconds);
  server_.server().set_write_timeout(kPatientSeconds);
  server_.server().set_keep_alive_timeout(kPatientSeconds);
  server_.start();
}

std::string GitHttpsServer::url(const std::string& relative) const {
  return "https://localhost:" + std::to_string(port()) + "/" + relative;
}

// Every answer with a body names its Content-Type: libgit2 1.5 misreads answers without one.
void GitHttpsServer::handle(const httplib::Request& request, httplib::Response& response) {
  // A missing header reads as an empty string and is refused too. A client that waits for the
  // challenge before sending its credentials therefore adds one to unauthorized_ even when it
  // succeeds afterwards.
  if (request.get_header_value("Authorization") != expected_authorization_) {
    ++unauthorized_;
    response.status = 401;
    response.set_header("WWW-Authenticate", "Basic realm=\"git\"");
    response.set_content("authentication required\n", "text/plain");
    return;
  }
  // These are the CGI variables http-backend works from. GIT_HTTP_EXPORT_ALL serves repositories
  // that lack the export marker file, and a set REMOTE_USER is what allows pushes by default. A
  // target of "/r.git/info/refs?service=git-upload-pack" gives the query
  // "service=git-upload-pack".
  std::vector<std::string> environment = {
      "GIT_PROJECT_ROOT=" + root_.string(),
      "GIT_HTTP_EXPORT_ALL=1",
      "GIT_CONFIG_NOSYSTEM=1",
      "REMOTE_USER=tester",
      "REMOTE_ADDR=127.0.0.1",
      "REQUEST_METHOD=" + request.method,
      "PATH_INFO=" + request.path,
      "QUERY_STRING=" + (request.target.find('?') == std::string::npos
                             ? std::string()
                             : request.target.substr(request.target.find('?') + 1)),
      "CONTENT_TYPE=" + request.get_header_value("Content-Type"),
      "CONTENT_LENGTH=" + std::to_string(request.body.size()),
  };
  if (request.has_header("Content-Encoding"))
    environment.push_back("HTTP_CONTENT_ENCODING=" + request.get_header_value("Content-Encoding"));
  const auto result = run_process({"/usr/lib/git-core/git-http-backend"}, request.body, environment);
  const std::string& output = result.standard_output;
  // CGI output is headers, an empty line, then the body. Both line endings are accepted, and the
  // separator's length, 4 or 2, is needed below to find where the body starts.
  auto header_end = output.find("\r\n\r\n");
  std::size_t separator = 4;
  if (header_end == std::string::npos) {
    header_end = output.find("\n\n");
    separator = 2;
  }
  if (result.exit_status != 0 || header_end == std::string::npos) {
    response.status = 500;
    response.set_content("git http-backend failed: " + result.standard_error, "text/plain");
    return;
  }
  std::string content_type = "application/octet-stream";
  std::istringstream headers(output.substr(0, header_end));
  for (std::string line; std::getline(headers, line);) {
    // getline splits at the line feed only, so the carriage return of a CRLF line is still
    // attached.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // A CGI program reports its status as a header: stoi reads 404 from "404 Not Found" and stops
    // at the space. Content-Type is held back because set_content takes it as an argument.
    if (name == "Status")
      response.status = std::stoi(value);
    else if (name == "Content-Type")
      content_type = value;
    else
      response.set_header(name, value);
  }
  response.set_content(output.substr(header_end + separator), content_type);
}

void trust_only(const std::filesystem::path& ca) {
  // The library must be initialized before its TLS settings can be changed.
  vcs::ensure_libgit2();
  if (git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, ca.c_str(), nullptr) < 0)
    throw std::runtime_error("libgit2 did not take the test CA");
}

// ---- SSH ----

void make_ssh_key(const std::filesystem::path& path, const std::string& passphrase) {
  // ssh-keygen asks before overwriting a key, which would stall or fail the run. Removing a file
  // that does not exist is no error.
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + ".pub");
  run_checked(
      {"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", "kestrafin-test", "-f", path.string()});
}

void share_with_git_account(const std::filesystem::path& path, const std::filesystem::path& top) {
  // The setting covers files git creates later, the chmod those already there. Capital X adds
  // execute permission only to folders and to files that already have it.
  run_checked({"/usr/bin/git", "-C", path.string(), "config", "core.sharedRepository", "world"});
  run_checked({"/bin/chmod", "-R", "a+rwX", path.string()});
  // Opens each parent before testing for the end, so `top` is included: for /tmp/x/repos/a.git
  // with top /tmp/x it opens /tmp/x/repos and /tmp/x. Paths are compared as text, and a `top` that
  // is never met lets the walk run on to the root.
  for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    std::filesystem::permissions(folder, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    if (folder == top || folder == folder.parent_path()) break;
  }
}

SshServer::SshServer(const std::filesystem::path& folder) : folder_(folder) {
  if (::access("/run/sshd", F_OK) != 0 || run_process({"/usr/bin/id", "git"}).exit_status != 0)
    throw std::runtime_error("sshd needs /run/sshd and the account git (scripts/test prepares both)");
  const auto host_key = folder_ / "host_key";
  // No passphrase, since the daemon has nobody to ask for one.
  make_ssh_key(host_key);
  // Append mode creates the file when it is missing and keeps keys that are already in it.
  std::ofstream(authorized_keys(), std::ios::app).flush();
  port_ = closed_port();
  const auto config = folder_ / "sshd_config";
  // The temporary stream closes at the end of this statement, so the file is complete before sshd
  // reads it. StrictModes is off because sshd would otherwise reject a key file with another owner
  // or loose folder permissions.
  std::ofstream(config) << "Port " << port_ << "\n"
                        << "ListenAddress 127.0.0.1\n"
                        << "HostKey " << host_key.string() << "\n"
                        << "PidFile none\n"
                        << "AuthorizedKeysFile " << authorized_keys().string() << "\n"
                        << "StrictModes no\n"
                        << "UsePAM no\n"
                        << "PasswordAuthentication no\n"
                        << "KbdInteractiveAuthentication no\n"
                        << "PubkeyAuthentication yes\n"
                        << "AllowUsers git\n"
                        << "LogLevel VERBOSE\n"
                        // The repositories belong to this process's user; git run for the
                        // account "git" must still serve them.
                        << "SetEnv GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0=*\n";
  const auto log = folder_ / "sshd.log";
  // With -D sshd stays in the foreground, so the forked pid is the daemon's own and running() and
  // the destructor act on it. With -e its messages go to standard error and so into the log quoted
  // on failure.
  process_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", config.string()}, log);
  if (!wait_for_port(port_, *process_)) throw std::runtime_error("sshd did not start: " + read_all(log));
}

std::string SshServer::known_hosts_line() const {
  std::string key = read_all(folder_ / "host_key.pub");
  // The public key file reads "type key comment", so cutting at the last space also drops the line
  // end. This relies on make_ssh_key's comment holding no space.
  key = key.substr(0, key.rfind(' '));  // without the comment
  return "[127.0.0.1]:" + std::to_string(port_) + " " + key;
}

// The path must be absolute: its leading slash is what separates it from the port.
std::string SshServer::url(const std::filesystem::path& repository) const {
  return "ssh://git@127.0.0.1:" + std::to_string(port_) + repository.string();
}

// Replaces the whole file; an empty list leaves an empty one, so no host is known.
void write_known_hosts(const std::vector<std::string>& lines) {
  const char* home = std::getenv("HOME");
  if (home == nullptr) throw std::runtime_error("HOME is not set");
  const std::filesystem::path folder = std::filesystem::path(home) / ".ssh";
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / "known_hosts", std::ios::trunc);
  for (const auto& line : lines) file << line << "\n";
}

}  // namespace kestrafin::testing
