/*
 * Paces a caller on a fixed schedule by sleeping until a stored deadline.
 */
#include "app/setup/interval.hpp"

#include <stdexcept>
#include <thread>

namespace kestrafin::app {

PeriodicInterval::TimeSource PeriodicInterval::steady_time() {
  return {[] { return Clock::now(); }, [](TimePoint deadline) { std::this_thread::sleep_until(deadline); }};
}

PeriodicInterval::PeriodicInterval(std::chrono::milliseconds period, TimeSource time)
    : period_(period), time_(std::move(time)) {
  if (period_ <= std::chrono::milliseconds::zero()) throw std::invalid_argument("the period must be positive");
  next_deadline_ = time_.now();
}

PeriodicInterval::TimePoint PeriodicInterval::tick() {
  std::lock_guard lock(mutex_);
  TimePoint deadline = next_deadline_;
  if (time_.now() < deadline) time_.sleep_until(deadline);
  // Counts from the old deadline, not from now: with a 60 s period and a first call at 150 s,
  // deadlines 0, 60 and 120 return at once and 180 waits.
  next_deadline_ = deadline + period_;
  return deadline;
}

}  // namespace kestrafin::app
