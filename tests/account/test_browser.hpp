#pragma once

// Plays the system browser for sign-in tests: records each address it is asked to open and
// follows it (with redirects, as a browser would) on a thread of its own.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account/sign_in.hpp"
#include "net/http.hpp"

namespace kestrafin::testing {

class TestBrowser final : public account::UrlOpener {
 public:
  ~TestBrowser() override { join(); }

  Result<void> open(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    if (follow_) {
      threads_.emplace_back([this, url] {
        auto response = net::Client({.timeout = std::chrono::seconds(30)}).send(net::Request::get(url));
        std::lock_guard inner(mutex_);
        pages_.push_back(response ? response->body : "error: " + response.error().message);
      });
    }
    return {};
  }

  void set_follow(bool follow) {
    std::lock_guard lock(mutex_);
    follow_ = follow;
  }

  // Waits for every page asked for so far.
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }

 private:
  std::mutex mutex_;
  bool follow_ = true;
  std::vector<std::string> opened_;
  std::vector<std::string> pages_;
  std::vector<std::thread> threads_;
};

}  // namespace kestrafin::testing
