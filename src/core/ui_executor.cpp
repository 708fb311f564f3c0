/*
 * Queues work from any thread and runs it, in order, on the thread that drains the queue. The
 * mutex covers only the queue, so running work may post more.
 */
#include "core/ui_executor.hpp"

#include <algorithm>

namespace kestrafin {

void QueueUiExecutor::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

std::size_t QueueUiExecutor::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    ++ran;
  }
}

bool QueueUiExecutor::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // The maximum means no deadline; adding it to the current time would overflow.
  const auto deadline = timeout == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // Checked under the lock that the wait releases, so a post since run_pending() is not slept
    // through.
    if (!queue_.empty()) continue;
    // Wake now and then as well: done() may turn true without anything being queued.
    const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(20));
    wake_.wait_until(lock, slice, [&] { return !queue_.empty(); });
    if (queue_.empty() && Clock::now() >= deadline) {
      // run_pending() takes the same mutex, so it must be free for this last pass.
      lock.unlock();
      run_pending();
      return done();
    }
  }
}

}  // namespace kestrafin
