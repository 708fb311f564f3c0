/*
 * Runs a script under node as a child process and learns its port from the first line it prints.
 * The constructor blocks on a pipe until that line ends or the child's output closes, then parses
 * it.
 */
#include "support/node_stand_in.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "core/json.hpp"

namespace kestrafin::testing {

NodeStandIn::NodeStandIn(const std::string& name, const std::string& node, const std::string& script,
                         const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {node, script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These pointers lead into argv's strings, so argv must stay unchanged until execv.
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::execv(node.c_str(), pointers.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  // Parsing without exceptions turns bad or empty text into a value that is_object() rejects.
  Json ready = Json::parse(line, nullptr, false);
  if (!ready.is_object() || !ready.contains("port")) {
    // A constructor that throws gets no destructor call, so the child is ended here.
    stop();
    throw std::runtime_error(name + " did not start");
  }
  port_ = ready["port"].get<int>();
}

NodeStandIn::~NodeStandIn() { stop(); }

void NodeStandIn::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace kestrafin::testing
