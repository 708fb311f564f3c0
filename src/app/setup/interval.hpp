#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace kestrafin::app {

// A periodic timer whose first tick is due at creation. Deadlines are fixed on one
// schedule (each is the previous deadline plus the period), so ticks that fell due while
// the caller was busy are delivered at once, one after another, and none is skipped or
// moved to a new schedule.
class PeriodicInterval {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  // Where the timer reads and waits for time; tests put a fake clock here.
  struct TimeSource {
    std::function<TimePoint()> now;
    std::function<void(TimePoint)> sleep_until;
  };
  static TimeSource steady_time();

  explicit PeriodicInterval(std::chrono::milliseconds period, TimeSource time = steady_time());

  // Waits until the next tick is due and returns its deadline.
  TimePoint tick();

  std::chrono::milliseconds period() const { return period_; }

 private:
  std::chrono::milliseconds period_;
  TimeSource time_;
  std::mutex mutex_;
  TimePoint next_deadline_;
};

}  // namespace kestrafin::app
