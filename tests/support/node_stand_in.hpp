#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrafin::testing {

// A stand-in service written for node (a script under tests/), started on 127.0.0.1 by a
// test. The script prints one JSON line with its "port" on standard output once it
// listens; the service is ended by its pid when this object goes.
class NodeStandIn {
 public:
  // Starts `node script arguments...` and waits for the ready line; throws
  // std::runtime_error "<name> did not start" (after ending the child) without one.
  NodeStandIn(const std::string& name, const std::string& node, const std::string& script,
              const std::vector<std::string>& arguments);
  ~NodeStandIn();
  NodeStandIn(const NodeStandIn&) = delete;
  NodeStandIn& operator=(const NodeStandIn&) = delete;

  int port() const { return port_; }

 private:
  void stop();

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kestrafin::testing
