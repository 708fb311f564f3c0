/*
 * Starts a WebKitWebDriver process, waits until it answers, and drives one browser session through
 * it over HTTP. Most operations go through request(), which turns a failed answer into an
 * exception and returns the "value" member of a good one. start_session() must come before them,
 * because the session id it stores is part of their paths. The destructor works backwards: it ends
 * the session while the driver can still answer, then stops the process.
 */
#include "webdriver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace kestrafin::shell::testing {
namespace {

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the system choose; getsockname then reports the choice in network byte order. The
  // socket is closed again so that the driver can bind the port itself.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// How long a script or a screenshot may take to be answered.
constexpr std::chrono::seconds kAnswerWithin(120);

}  // namespace

WebDriver::WebDriver(const std::filesystem::path& log) : log_(log), port_(free_port()) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Stdout is opened first and then duplicated, so both streams write to one open file and share
  // its position.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Named strings, because argv holds pointers into them until the process is started.
  std::string port_argument = "--port=" + std::to_string(port_);
  std::string host_argument = "--host=127.0.0.1";
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_argument.data(), host_argument.data(), nullptr};
  int error = posix_spawnp(&driver_, "WebKitWebDriver", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start WebKitWebDriver");
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_read_timeout(kAnswerWithin);
  // A refused connection fails at once, so this allows about ten seconds: 100 tries with 100 ms
  // between them.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (auto answer = client_->Get("/status"); answer && answer->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("WebKitWebDriver did not answer");
}

WebDriver::~WebDriver() {
  if (!session_.empty()) {
    // A destructor must not throw, and the process has to be stopped even when the session cannot
    // be closed.
    try {
      delete_session();
    } catch (...) {
    }
  }
  // The initial value is -1, and kill with -1 would signal every process it may. waitpid
  // afterwards reaps the child.
  if (driver_ > 0) {
    ::kill(driver_, SIGTERM);
    ::waitpid(driver_, nullptr, 0);
  }
}

Json WebDriver::request(const std::string& method, const std::string& path, const Json& body) {
  httplib::Result answer = method == "GET"      ? client_->Get(path)
                           : method == "DELETE" ? client_->Delete(path)
                                                : client_->Post(path, body.dump(), "application/json");
  if (!answer) throw std::runtime_error("no answer from WebKitWebDriver for " + path);
  // With exceptions turned off, text that is not JSON gives a value that is no object, so the
  // error below can quote the raw body.
  Json reply = Json::parse(answer->body, nullptr, false);
  if (answer->status != 200 || !reply.is_object()) {
    throw std::runtime_error("WebDriver " + path + " failed (" + std::to_string(answer->status) + "): " + answer->body);
  }
  return reply["value"];
}

void WebDriver::start_session(const std::filesystem::path& binary, const std::string& browser_name,
                              std::chrono::seconds answer_within) {
  // Every script first waits for the page to load; with other tests running beside the
  // window, a load can take several seconds, so the bound is generous.
  Json capabilities = {{"capabilities",
                        {{"alwaysMatch",
                          {{"browserName", browser_name},
                           {"webkitgtk:browserOptions", {{"binary", binary.string()}, {"args", {"--automation"}}}},
                           {"timeouts", {{"pageLoad", 30000}, {"script", 30000}}}}}}}};
  // This bound holds for the one request; both ways out restore the usual one. On failure session_
  // stays empty, so the destructor has no session to delete.
  client_->set_read_timeout(answer_within);
  try {
    session_ = request("POST", "/session", capabilities)["sessionId"].get<std::string>();
  } catch (...) {
    client_->set_read_timeout(kAnswerWithin);
    throw;
  }
  client_->set_read_timeout(kAnswerWithin);
}

void WebDriver::delete_session() {
  // Cleared before the request, so the destructor does not delete the session a second time,
  // whatever the answer.
  auto session = std::exchange(session_, {});
  client_->Delete("/session/" + session);
}

std::string WebDriver::current_url() { return request("GET", "/session/" + session_ + "/url").get<std::string>(); }

Json WebDriver::execute(const std::string& script, const Json& args) {
  return request("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}});
}

Json WebDriver::execute_async(const std::string& script, const Json& args) {
  return request("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}});
}

void WebDriver::press_keys(const Json& key_actions) {
  request("POST", "/session/" + session_ + "/actions",
          {{"actions", {{{"type", "key"}, {"id", "keyboard"}, {"actions", key_actions}}}}});
}

std::string WebDriver::screenshot_png() {
  auto encoded = request("GET", "/session/" + session_ + "/screenshot").get<std::string>();
  std::string bytes(encoded.size(), '\0');
  int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                             reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
  if (size < 0) throw std::runtime_error("the screenshot is not base64");
  // EVP_DecodeBlock counts padding as decoded zero bytes. For TQ== it returns 3, and 4 - 1 - 1 = 2
  // padding characters leave the single byte M.
  auto padding = encoded.size() - encoded.find_last_not_of('=') - 1;
  bytes.resize(static_cast<std::size_t>(size) - padding);
  return bytes;
}

bool WebDriver::wait_until(const std::string& script, std::chrono::milliseconds timeout) {
  return wait_until(script, Json::array(), timeout);
}

bool WebDriver::wait_until(const std::string& script, const Json& args, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The deadline is looked at between runs, so a slow script can overrun it and a zero timeout
  // runs nothing. Only the JSON value true ends the wait early, not 1 or a text.
  while (std::chrono::steady_clock::now() < deadline) {
    if (execute(script, args) == Json(true)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace kestrafin::shell::testing
