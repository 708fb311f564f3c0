#include "core/faults.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace kestrafin {
namespace {

template <class Item>
class Sinks {
 public:
  using Sink = std::function<void(const Item&)>;

  static Sinks& instance() {
    static Sinks sinks;
    return sinks;
  }

  int add(Sink sink) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<Map>(*sinks_);
    int id = next_id_++;
    next->emplace(id, std::move(sink));
    sinks_ = std::move(next);
    return id;
  }

  void remove(int id) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<Map>(*sinks_);
    next->erase(id);
    sinks_ = std::move(next);
  }

  // Every dispatched command leaves a breadcrumb, so delivery only takes the current set
  // (changed by copying, which is rare) and calls it outside the lock; a sink may add or
  // remove sinks.
  void deliver(const Item& item) {
    std::shared_ptr<const Map> current;
    {
      std::lock_guard lock(mutex_);
      current = sinks_;
    }
    for (const auto& [id, sink] : *current) {
      try {
        sink(item);
      } catch (...) {
        // A failing sink must not turn a survived fault into a crash.
      }
    }
  }

 private:
  using Map = std::map<int, Sink>;
  std::mutex mutex_;
  std::shared_ptr<const Map> sinks_ = std::make_shared<const Map>();
  int next_id_ = 1;
};

}  // namespace

void report_fault(std::string_view where, std::string_view what) {
  std::fprintf(stderr, "fault in %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(what.size()), what.data());
  Sinks<Fault>::instance().deliver(Fault{std::string(where), std::string(what)});
}

int add_fault_sink(FaultSink sink) { return Sinks<Fault>::instance().add(std::move(sink)); }
void remove_fault_sink(int id) { Sinks<Fault>::instance().remove(id); }

void leave_breadcrumb(std::string_view category, std::string_view message) {
  Sinks<Breadcrumb>::instance().deliver(Breadcrumb{std::string(category), std::string(message)});
}

int add_breadcrumb_sink(BreadcrumbSink sink) { return Sinks<Breadcrumb>::instance().add(std::move(sink)); }
void remove_breadcrumb_sink(int id) { Sinks<Breadcrumb>::instance().remove(id); }

}  // namespace kestrafin
