#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/result.hpp"

namespace kestrafin {

// Thrown by submit when the pool has no thread and cannot start one (a memory or thread
// limit): the work was not taken.
class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A thread pool that grows whenever work arrives and no thread is idle, so a body that
// blocks for minutes (a download, a git fetch) never holds up a quick command. It grows
// up to `max_threads`; beyond that, or when the system refuses another thread, work waits
// for a free thread. Threads that stay idle for `idle_time` end. Work that throws is
// reported as a fault; the pool goes on.
class ElasticPool {
 public:
  static constexpr std::size_t default_max_threads = 256;

  explicit ElasticPool(std::string name, std::size_t max_threads = default_max_threads,
                       std::chrono::milliseconds idle_time = std::chrono::seconds(30));
  ~ElasticPool();
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  // Queues `work`; throws ThreadStartError when no thread runs and none can be started.
  void submit(std::function<void()> work);

  // Waits for queued and running work, then ends every thread. Later submits are refused.
  void shutdown();

  std::size_t thread_count() const;

 private:
  Result<void> start_thread_locked();  // the error is the system's refusal
  void worker_loop(std::list<std::thread>::iterator self);
  void join_finished_locked(std::unique_lock<std::mutex>& lock);

  std::string name_;
  std::size_t max_threads_;
  std::chrono::milliseconds idle_time_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  std::list<std::thread> threads_;
  std::vector<std::thread> finished_;
  std::size_t idle_ = 0;
  std::size_t live_ = 0;
  bool stopping_ = false;
};

// The task runtime of the program: an I/O context for timers and sockets, a growing pool
// for command tasks and a separate growing pool for blocking work. The I/O threads start
// when the context is first asked for, so a run that needs none does not wait for them.
class Runtime {
 public:
  explicit Runtime(std::size_t io_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a detached task (one per asynchronous command call); throws ThreadStartError
  // when the task cannot be run.
  void spawn(std::function<void()> task) { tasks_.submit(std::move(task)); }

  // Runs blocking work on the blocking pool; the future carries its result or exception.
  template <class F>
  auto spawn_blocking(F&& work) -> std::future<std::invoke_result_t<F>> {
    using Result = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(work));
    auto future = task->get_future();
    blocking_.submit([task] { (*task)(); });
    return future;
  }

  asio::io_context& io();
  ElasticPool& task_pool() { return tasks_; }

  void shutdown();

 private:
  void start_io_threads();

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::size_t io_thread_count_;
  std::once_flag io_started_;
  std::vector<std::thread> io_threads_;
  ElasticPool tasks_;
  ElasticPool blocking_;
  bool stopped_ = false;
};

}  // namespace kestrafin
