// The stand-in AI service (fakes/ai_service.mjs) under node on 127.0.0.1 for the end-to-end
// runs: it logs every message it receives into a file and is ended by its pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/config.hpp"

namespace kestrafin::web::testing {

class FakeAiService {
 public:
  explicit FakeAiService(const std::filesystem::path& log) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string script = std::string(KESTRAFIN_SOURCE_DIR) + "/tests/web/fakes/ai_service.mjs";
    const std::string modules = std::string(KESTRAFIN_SOURCE_DIR) + "/web";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::execl("/usr/bin/node", "node", script.c_str(), modules.c_str(), log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    Json ready = Json::parse(line, nullptr, false);
    if (!ready.is_object() || !ready.contains("port")) {
      stop();
      throw std::runtime_error("the AI stand-in did not start");
    }
    port_ = ready["port"].get<int>();
  }
  ~FakeAiService() { stop(); }
  FakeAiService(const FakeAiService&) = delete;
  FakeAiService& operator=(const FakeAiService&) = delete;

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kestrafin::web::testing
