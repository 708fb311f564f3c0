#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrafin {

// The seam through which worker threads hand work (replies, events) to the UI thread.
// The GTK shell posts into its main loop; the headless driver and the tests use a queue.
class UiExecutor {
 public:
  virtual ~UiExecutor() = default;
  virtual void post(std::function<void()> work) = 0;
  virtual bool in_ui_thread() const = 0;

  // Runs at once when already on the UI thread, else posts.
  void dispatch(std::function<void()> work) {
    if (in_ui_thread()) {
      work();
    } else {
      post(std::move(work));
    }
  }
};

// A queue drained by whichever thread calls run_*: that thread is the UI thread.
class QueueUiExecutor final : public UiExecutor {
 public:
  QueueUiExecutor() : owner_(std::this_thread::get_id()) {}

  void post(std::function<void()> work) override;
  bool in_ui_thread() const override { return std::this_thread::get_id() == owner_; }

  // Makes the calling thread the UI thread.
  void bind_to_current_thread() { owner_ = std::this_thread::get_id(); }

  // Runs everything queued so far (and what that queues); returns how many ran.
  std::size_t run_pending();

  // Runs queued work until done() holds or the time-out passes; returns done().
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::thread::id owner_;
};

}  // namespace kestrafin
