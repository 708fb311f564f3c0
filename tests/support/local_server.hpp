#pragma once

// Servers on 127.0.0.1 standing in for outside services in tests.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kestrafin::testing {

// A cpp-httplib server on a port the system picks. Add routes through server() before
// start(); it stops when destroyed.
class LocalServer {
 public:
  LocalServer();
  // HTTPS with the given PEM certificate chain and key.
  LocalServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& server() { return *server_; }
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:{port}{path}" (https for a TLS server).
  std::string url(const std::string& path = "/") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
};

// A TCP listener on 127.0.0.1 that never accepts: connections complete in the backlog and
// then hear nothing, as with a peer that hangs.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
int closed_port();

// A test CA and a server certificate for 127.0.0.1 signed by it, made with openssl.
struct TestCertificates {
  std::filesystem::path ca;           // the CA certificate (PEM)
  std::filesystem::path certificate;  // the server's
  std::filesystem::path key;          // the server's key
};
TestCertificates make_test_certificates(const std::filesystem::path& folder);

}  // namespace kestrafin::testing
