#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace kestrafin::shell::testing {

// A WebKitWebDriver started for the test on a free loopback port, and one session on the
// program it starts. Talks the W3C WebDriver protocol over cpp-httplib.
class WebDriver {
 public:
  // Starts the driver (its output goes to `log`); throws when it does not answer.
  explicit WebDriver(const std::filesystem::path& log);
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Starts a session on `binary --automation`; throws with the driver's answer on failure, or
  // when it gives none within `answer_within`.
  void start_session(const std::filesystem::path& binary, const std::string& browser_name = "kestrafin",
                     std::chrono::seconds answer_within = std::chrono::seconds(120));
  void delete_session();

  std::string current_url();
  Json execute(const std::string& script, const Json& args = Json::array());
  // The script gets its done callback as the last argument.
  Json execute_async(const std::string& script, const Json& args = Json::array());
  void press_keys(const Json& key_actions);
  std::string screenshot_png();

  // Where the driver writes its output.
  const std::filesystem::path& log() const { return log_; }

  // Runs `script` (returning a value) until it returns true or the time passes.
  bool wait_until(const std::string& script, std::chrono::milliseconds timeout);
  bool wait_until(const std::string& script, const Json& args, std::chrono::milliseconds timeout);

 private:
  Json request(const std::string& method, const std::string& path, const Json& body = nullptr);

  std::filesystem::path log_;
  pid_t driver_ = -1;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
  std::string session_;
};

}  // namespace kestrafin::shell::testing
