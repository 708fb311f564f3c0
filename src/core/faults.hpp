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

// A breadcrumb: something the program did, kept by the crash reporter so that a later
// report shows what led up to it. Messages name what happened (a command's name), never
// its arguments, so no secret can reach them.
struct Breadcrumb {
  std::string category;
  std::string message;
};

using BreadcrumbSink = std::function<void(const Breadcrumb&)>;

void leave_breadcrumb(std::string_view category, std::string_view message);
int add_breadcrumb_sink(BreadcrumbSink sink);
void remove_breadcrumb_sink(int id);

}  // namespace kestrafin
