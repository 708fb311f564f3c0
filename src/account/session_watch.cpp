#include "account/session_watch.hpp"

#include <exception>
#include <thread>

#include "account/login_check.hpp"
#include "core/faults.hpp"
#include "core/session_state.hpp"

namespace kestrafin::account {

void run_session_check(const AppHandle& app) {
  if (!session_check_enabled().load()) return;
  std::string status;
  try {
    status = verify_login(app, true);
  } catch (const std::exception& error) {
    // A broken configuration must not end the watch; it counts as a miss like any other.
    report_fault("session watch", error.what());
  }
  if (status == status_authorized) {
    ping_retry_count().exchange(0);
    return;
  }
  if (ping_retry_count().fetch_add(1) >= 9) session_check_enabled().exchange(false);
}

void SessionWatch::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return finished_; });
}

std::uint64_t SessionWatch::ticks() const {
  std::lock_guard lock(mutex_);
  return ticks_;
}

void SessionWatch::run(const AppHandle& app, std::chrono::milliseconds period) {
  using Clock = std::chrono::steady_clock;
  auto next_tick = Clock::now();  // the timer's first tick is due when it is made
  while (true) {
    run_session_check(app);
    std::unique_lock lock(mutex_);
    ++ticks_;
    if (changed_.wait_until(lock, next_tick, [&] { return stopping_; })) break;
    next_tick += period;  // a late wake-up leaves the next ticks already due: no tick is lost
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

std::shared_ptr<SessionWatch> start_session_watch(AppHandle app, std::chrono::milliseconds period) {
  auto watch = std::make_shared<SessionWatch>();
  std::thread([watch, app = std::move(app), period] { watch->run(app, period); }).detach();
  return watch;
}

}  // namespace kestrafin::account
