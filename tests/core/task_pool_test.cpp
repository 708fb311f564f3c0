// The task pool under a memory limit: a thread that cannot be started never ends the
// process, and no work is lost.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "core/runtime.hpp"

namespace kestrafin {
namespace {

using namespace std::chrono_literals;

// From here on no thread can start: every new thread asks for a stack far larger than
// the machine's memory (a memory limit, as in a container, fails the same way).
void refuse_new_threads() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) std::_Exit(3);
  if (::pthread_attr_setstacksize(&attributes, std::size_t{1} << 44) != 0) std::_Exit(3);
  if (::pthread_setattr_default_np(&attributes) != 0) std::_Exit(3);
  ::pthread_attr_destroy(&attributes);
}

TEST(TaskPool, WorkWaitsForAFreeThreadWhenNoMoreCanStart) {
  EXPECT_EXIT(
      {
        ElasticPool pool("test pool");
        std::atomic<int> done{0};
        pool.submit([&] { ++done; });  // one thread runs before the refusal
        refuse_new_threads();
        for (int i = 0; i < 300; ++i) {
          pool.submit([&] {
            std::this_thread::sleep_for(1ms);
            ++done;
          });
        }
        pool.shutdown();
        std::_Exit(done == 301 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TaskPool, WorkIsRefusedWhenNoThreadRunsAndNoneCanStart) {
  EXPECT_EXIT(
      {
        ElasticPool pool("test pool");
        refuse_new_threads();
        bool refused = false;
        try {
          pool.submit([] {});
        } catch (const ThreadStartError&) {
          refused = true;
        }
        std::_Exit(refused && pool.thread_count() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TaskPool, ThePoolGrowsNoFurtherThanItsCap) {
  ElasticPool pool("test pool", 8);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 64; ++i) {
    pool.submit([&] {
      int now = ++running;
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(5ms);
      --running;
      ++done;
    });
  }
  pool.shutdown();
  EXPECT_EQ(done, 64);
  EXPECT_LE(most, 8);
  EXPECT_EQ(ElasticPool::default_max_threads, 256u);
}

}  // namespace
}  // namespace kestrafin
