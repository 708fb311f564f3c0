/*
 * Gives tests three kinds of loopback peer: a server that answers, a listener that stays silent
 * and a port that refuses. LocalServer runs its accept loop on its own thread from start() until
 * destruction, and bind_loopback supplies the port for the other two. make_test_certificates
 * writes the files that the HTTPS constructor takes. The system picks the ports, so tests running
 * side by side need not agree on numbers.
 */
#include "support/local_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "support/process.hpp"

namespace kestrafin::testing {

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) {}

LocalServer::LocalServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())), tls_(true) {
  // SSLServer reports a bad certificate or key through is_valid() and not by throwing, so it is
  // checked here, before a client's handshake could fail.
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
}

void LocalServer::start() {
  // Binding happens on the calling thread, so port_ is set and url() is usable once start()
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing until the accept loop runs, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
  // stop() must come before join(), because it is what makes listen_after_bind() return. Without a
  // call to start() there is no thread to join.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LocalServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

namespace {

// The zeroed address asks for port 0, which lets the system choose; getsockname then reads the
// choice back. The caller owns the returned descriptor, which is bound but not yet listening.
int bind_loopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

SilentListener::SilentListener() {
  fd_ = bind_loopback(&port_);
  // The kernel completes connections for a listening socket without accept(), so a client connects
  // and then waits.
  if (::listen(fd_, 16) != 0) throw std::runtime_error("listen");
}

SilentListener::~SilentListener() { ::close(fd_); }

std::string SilentListener::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int closed_port() {
  int port = 0;
  ::close(bind_loopback(&port));
  return port;
}

TestCertificates make_test_certificates(const std::filesystem::path& folder) {
  TestCertificates out{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  auto ca_key = (folder / "ca.key").string();
  auto request = (folder / "server.csr").string();
  auto extensions = folder / "server.ext";
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
  // The order matters: the CA's key and certificate, then the server's key and request, then the
  // CA's signature on that request.
  const std::vector<std::vector<std::string>> steps = {
      {"/usr/bin/openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:prime256v1",
       "-nodes",
       "-keyout",
       ca_key,
       "-out",
       out.ca.string(),
       "-days",
       "2",
       "-subj",
       "/CN=Kestrafin Test CA",
       "-addext",
       "basicConstraints=critical,CA:TRUE",
       "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"},
      {"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       out.key.string(), "-out", request, "-subj", "/CN=127.0.0.1"},
      {"/usr/bin/openssl", "x509", "-req", "-in", request, "-CA", out.ca.string(), "-CAkey", ca_key, "-CAcreateserial",
       "-out", out.certificate.string(), "-days", "2", "-extfile", extensions.string()},
  };
  for (const auto& step : steps) {
    auto result = run_process(step);
    if (result.exit_status != 0) throw std::runtime_error("openssl failed: " + result.standard_error);
  }
  return out;
}

}  // namespace kestrafin::testing
