#include "core/faults.hpp"

#include <cstdio>
#include <map>
#include <mutex>

namespace kestrafin {
namespace {

struct Sinks {
  std::mutex mutex;
  std::map<int, FaultSink> sinks;
  int next_id = 1;
};

Sinks& sinks() {
  static Sinks instance;
  return instance;
}

}  // namespace

void report_fault(std::string_view where, std::string_view what) {
  std::fprintf(stderr, "fault in %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(what.size()), what.data());
  Fault fault{std::string(where), std::string(what)};
  std::map<int, FaultSink> copy;
  {
    std::lock_guard lock(sinks().mutex);
    copy = sinks().sinks;
  }
  for (auto& [id, sink] : copy) {
    try {
      sink(fault);
    } catch (...) {
      // A failing sink must not turn a survived fault into a crash.
    }
  }
}

int add_fault_sink(FaultSink sink) {
  std::lock_guard lock(sinks().mutex);
  int id = sinks().next_id++;
  sinks().sinks.emplace(id, std::move(sink));
  return id;
}

void remove_fault_sink(int id) {
  std::lock_guard lock(sinks().mutex);
  sinks().sinks.erase(id);
}

}  // namespace kestrafin
