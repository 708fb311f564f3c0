#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrafin {

// A fault the program survived: a command body that threw, a task that failed. Faults are
// written to standard error and handed to every registered sink (the crash reporter).
// Fault texts must never carry a secret.
struct Fault {
  std::string where;  // for example "command get_repo_status"
  std::string what;
};

using FaultSink = std::function<void(const Fault&)>;

void report_fault(std::string_view where, std::string_view what);

// Adds a sink for the rest of the process; returns an id for remove_fault_sink.
int add_fault_sink(FaultSink sink);
void remove_fault_sink(int id);

}  // namespace kestrafin
