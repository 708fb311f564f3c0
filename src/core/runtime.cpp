/*
 * Runs queued work on threads that start on demand and retire after idling, and drives an I/O
 * context on threads of its own. One mutex guards a pool's queue, thread lists and counters, and
 * is released while work runs. A worker cannot join itself, so on leaving it moves its thread
 * object to `finished_`, where a later submit or shutdown joins it. The runtime ends its pools
 * before its I/O context.
 */
#include "core/runtime.hpp"

#include <exception>
#include <system_error>

#include "core/faults.hpp"
#include "core/signal_stack.hpp"

namespace kestrafin {

ElasticPool::ElasticPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_time)
    : name_(std::move(name)), max_threads_(max_threads), idle_time_(idle_time) {}

ElasticPool::~ElasticPool() { shutdown(); }

void ElasticPool::submit(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    report_fault(name_, "work submitted after shut-down was dropped");
    return;
  }
  join_finished_locked(lock);
  queue_.push_back(std::move(work));
  // Grow when every thread is busy with earlier work.
  if (idle_ < queue_.size() && live_ < max_threads_) {
    // Each idle thread covers one queued item: with 1 idle and 2 queued, another is started. The
    // new thread looks at the queue before it waits, so it needs no notification.
    auto started = start_thread_locked();
    if (started) return;
    bool taken = live_ > 0;  // the threads that run take it when they are free
    // The lock has been held since the push, so the last item is still this one.
    if (!taken) queue_.pop_back();
    work_ready_.notify_one();
    lock.unlock();
    report_fault(name_, "cannot start a thread: " + started.error().message);
    if (!taken) throw ThreadStartError(name_ + " cannot start a thread: " + started.error().message);
    return;
  }
  work_ready_.notify_one();
}

Result<void> ElasticPool::start_thread_locked() {
  threads_.emplace_back();
  auto self = std::prev(threads_.end());
  // The new thread blocks on `mutex_`, which the caller holds, until `*self` is assigned and
  // `live_` counts it.
  try {
    *self = std::thread([this, self] { worker_loop(self); });
  } catch (const std::system_error& error) {
    threads_.erase(self);
    return Error{error.what()};
  }
  ++live_;
  return {};
}

void ElasticPool::worker_loop(std::list<std::thread>::iterator self) {
  ensure_alternate_signal_stack();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      // Tested only once the queue is empty, so shut-down drains queued work first.
      if (stopping_) break;
      ++idle_;
      bool woke = work_ready_.wait_for(lock, idle_time_, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;  // idle too long
      continue;
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      work();
    } catch (const std::exception& error) {
      report_fault(name_, error.what());
    } catch (...) {
      report_fault(name_, "unknown exception");
    }
    work = nullptr;  // release captured state outside the lock
    lock.lock();
  }
  // Hand our own thread object over for joining by someone else.
  finished_.push_back(std::move(*self));
  threads_.erase(self);
  --live_;
  all_done_.notify_all();
}

void ElasticPool::join_finished_locked(std::unique_lock<std::mutex>& lock) {
  if (finished_.empty()) return;
  auto done = std::move(finished_);
  finished_.clear();
  // Joins happen unlocked so other workers are not held up; the list was moved out first, so no
  // second caller joins the same threads.
  lock.unlock();
  for (auto& thread : done) thread.join();
  lock.lock();
}

// Must not run on one of the pool's own threads: it would wait for itself to leave `live_`.
void ElasticPool::shutdown() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_done_.wait(lock, [&] { return live_ == 0; });
  join_finished_locked(lock);
}

std::size_t ElasticPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return live_;
}

Runtime::Runtime(std::size_t io_threads)
    : guard_(asio::make_work_guard(io_)),
      io_thread_count_(std::max<std::size_t>(1, io_threads)),
      tasks_("task runtime"),
      blocking_("blocking pool") {}

asio::io_context& Runtime::io() {
  std::call_once(io_started_, [this] { start_io_threads(); });
  return io_;
}

void Runtime::start_io_threads() {
  for (std::size_t i = 0; i < io_thread_count_; ++i) {
    io_threads_.emplace_back([this] {
      ensure_alternate_signal_stack();
      for (;;) {
        try {
          // The work guard keeps run() from returning when no handler is pending; after a handler
          // throws, run() is entered again.
          io_.run();
          return;
        } catch (const std::exception& error) {
          report_fault("I/O runtime", error.what());
        }
      }
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  // Tasks end first because they may still hand work to the blocking pool, and work in either may
  // use the I/O context.
  tasks_.shutdown();
  blocking_.shutdown();
  guard_.reset();
  io_.stop();
  // Taking the flag here keeps a late first io() from starting threads after the join.
  std::call_once(io_started_, [] {});
  for (auto& thread : io_threads_) thread.join();
}

}  // namespace kestrafin
