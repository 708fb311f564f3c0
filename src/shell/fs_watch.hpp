#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kestrafin::shell {

struct WatchOptions {
  bool recursive = false;
  std::chrono::milliseconds delay{2000};
};

// One settled batch: each changed path once, in the order first seen.
using WatchBatchHandler = std::function<void(const std::vector<std::string>& paths)>;

// Watches files and folders on inotify, on a thread of its own, and reports each batch of
// changes once no further change came for the delay. A recursive watch follows folders
// created inside it.
class FileWatcher {
 public:
  // Throws with the system's error text when a path cannot be watched.
  FileWatcher(const std::vector<std::filesystem::path>& paths, WatchOptions options, WatchBatchHandler on_batch);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The watch and unwatch operations by the page's watch id.
class FileWatchPlugin {
 public:
  void watch(std::uint64_t id, const std::vector<std::filesystem::path>& paths, WatchOptions options,
             WatchBatchHandler on_batch);
  // Unknown ids are ignored: the page may unwatch twice.
  void unwatch(std::uint64_t id);
  std::size_t active() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::unique_ptr<FileWatcher>> watchers_;
};

// The event payload of one batch.
Json watch_batch_payload(const std::vector<std::string>& paths);

}  // namespace kestrafin::shell
