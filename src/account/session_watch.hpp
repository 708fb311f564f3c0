#pragma once

// The periodic sign-in check. It checks at once, then waits for a timer whose first tick
// is already due (so a second check follows at once) and then ticks every period; ticks
// that fall due while a check runs are delivered right after it, one per missed period.
// Checks that do not end signed in are counted in ping_retry_count; the tenth in a row
// clears session_check_enabled, which pauses the checks until a sign-in completes or the
// interface calls reset_ping_values.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/app.hpp"

namespace kestrafin::account {

inline constexpr std::chrono::milliseconds session_watch_period = std::chrono::seconds(60);

// One tick's work: a check with retry allowed (when checks are enabled) and the counting.
void run_session_check(const AppHandle& app);

// The running watch. It runs on a thread of its own for the life of the process (it must
// not hold up the task pool's shut-down); stop() exists for tests and ends it after the
// check in progress.
class SessionWatch {
 public:
  void stop();
  std::uint64_t ticks() const;  // ticks handled so far (checked or skipped while paused)

 private:
  friend std::shared_ptr<SessionWatch> start_session_watch(AppHandle app, std::chrono::milliseconds period);
  void run(const AppHandle& app, std::chrono::milliseconds period);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool finished_ = false;
  std::uint64_t ticks_ = 0;
};

// Creates the timer (first tick due now) and starts the watch. Called once by the setup
// hook; the result may be dropped, the watch keeps running.
std::shared_ptr<SessionWatch> start_session_watch(AppHandle app,
                                                  std::chrono::milliseconds period = session_watch_period);

}  // namespace kestrafin::account
