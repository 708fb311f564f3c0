/*
 * Turns inotify events into batches of changed paths, using one thread per watcher. The thread
 * polls the inotify descriptor and a stop descriptor, gathers paths while events keep coming and
 * calls the handler when a full delay passes without one. Its state is shared between the watcher
 * object and the thread, so it survives a watcher destroyed from inside its own handler. The
 * plugin keeps watchers by id and destroys them outside its lock, since destruction may wait for a
 * handler that wants that lock.
 */
#include "shell/fs_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace kestrafin::shell {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

struct FileWatcher::State {
  int inotify_fd = -1;
  int stop_fd = -1;
  WatchOptions options;
  WatchBatchHandler on_batch;
  std::unordered_map<int, fs::path> watched;  // watch descriptor -> path
  std::thread thread;

  ~State() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  // Adding a path again yields the same descriptor, so the map entry is just overwritten. Failure
  // is an error for the paths the caller named, while a folder found by listing may have vanished
  // meanwhile and is passed over.
  void add(const fs::path& path, bool must_succeed) {
    int descriptor = inotify_add_watch(inotify_fd, path.c_str(), watch_mask);
    if (descriptor < 0) {
      if (must_succeed) throw std::runtime_error("cannot watch " + path.string() + ": " + std::strerror(errno));
      return;
    }
    watched[descriptor] = path;
  }

  void add_tree(const fs::path& root, bool must_succeed) {
    // The watch comes before the listing, so a folder created in between is still noticed through
    // its event.
    add(root, must_succeed);
    std::error_code error;
    if (!options.recursive || !fs::is_directory(root, error)) return;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      // Links found inside the tree are neither watched nor entered, which keeps a link to a
      // parent folder from causing a loop.
      if (it->is_symlink(error)) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory(error)) add(it->path(), false);
    }
  }

  // Reads what is waiting; returns the changed paths in order.
  void drain(std::vector<std::string>& batch) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      auto got = ::read(inotify_fd, buffer, sizeof buffer);
      // The descriptor does not block, so a read fails once the queue is empty and ends the loop.
      if (got <= 0) return;
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        // Events vary in length by their padded name. Advancing before the checks lets each
        // `continue` go on to the next event.
        at += sizeof(inotify_event) + event->len;
        auto it = watched.find(event->wd);
        if (it == watched.end()) continue;
        // A change to "a.txt" in watched "/d" gives "/d/a.txt"; an event without a name concerns
        // the watched path itself. The path is a copy, since the map may change below.
        fs::path path = event->len > 0 ? it->second / event->name : it->second;
        // The kernel has dropped this watch, so its descriptor must no longer lead to the old
        // path.
        if (event->mask & IN_IGNORED) watched.erase(it);
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && options.recursive) {
          add_tree(path, false);
        }
        if (event->mask & IN_IGNORED) continue;
        auto text = path.string();
        if (std::find(batch.begin(), batch.end(), text) == batch.end()) batch.push_back(std::move(text));
      }
    }
  }

  void run() {
    std::vector<std::string> batch;
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      // While a batch is open, wait only for the rest of the quiet period.
      int timeout = batch.empty() ? -1 : static_cast<int>(options.delay.count());
      // Each wake-up starts the delay again: with 2000 ms, changes at 0 and 1500 ms are reported
      // together at about 3500 ms.
      int ready = poll(fds, 2, timeout);
      if (ready < 0 && errno == EINTR) continue;
      // Stopping takes precedence, so a batch still waiting for its quiet period is not delivered.
      if (ready < 0 || (fds[1].revents & POLLIN)) return;
      if (ready == 0) {
        on_batch(batch);
        batch.clear();
        continue;
      }
      if (fds[0].revents & POLLIN) drain(batch);
    }
  }
};

FileWatcher::FileWatcher(const std::vector<fs::path>& paths, WatchOptions options, WatchBatchHandler on_batch)
    : state_(std::make_shared<State>()) {
  state_->options = options;
  state_->on_batch = std::move(on_batch);
  state_->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  state_->stop_fd = eventfd(0, EFD_CLOEXEC);
  if (state_->inotify_fd < 0 || state_->stop_fd < 0) {
    throw std::runtime_error(std::string("cannot start a file watcher: ") + std::strerror(errno));
  }
  if (paths.empty()) throw std::runtime_error("no path to watch");
  for (const auto& path : paths) state_->add_tree(path, true);
  // Started last, so a failure above leaves no thread behind. The captured pointer keeps the state
  // alive until run() returns.
  state_->thread = std::thread([state = state_] { state->run(); });
}

FileWatcher::~FileWatcher() {
  // Any nonzero count makes the stop descriptor readable and wakes the poll.
  std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(state_->stop_fd, &one, sizeof one);
  if (state_->thread.joinable()) {
    if (state_->thread.get_id() == std::this_thread::get_id()) {
      state_->thread.detach();  // unwatched from its own handler: the thread ends by itself
    } else {
      state_->thread.join();
    }
  }
}

void FileWatchPlugin::watch(std::uint64_t id, const std::vector<fs::path>& paths, WatchOptions options,
                            WatchBatchHandler on_batch) {
  // Built before the table is touched: if a path cannot be watched, the exception leaves an
  // earlier watcher with this id running.
  auto watcher = std::make_unique<FileWatcher>(paths, options, std::move(on_batch));
  // Declared before the lock, so it is destroyed after the unlock.
  std::unique_ptr<FileWatcher> replaced;
  std::lock_guard lock(mutex_);
  replaced = std::exchange(watchers_[id], std::move(watcher));
}

void FileWatchPlugin::unwatch(std::uint64_t id) {
  std::unique_ptr<FileWatcher> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = watchers_.find(id);
    if (it == watchers_.end()) return;
    removed = std::move(it->second);
    watchers_.erase(it);
  }
}

std::size_t FileWatchPlugin::active() const {
  std::lock_guard lock(mutex_);
  return watchers_.size();
}

Json watch_batch_payload(const std::vector<std::string>& paths) {
  Json events = Json::array();
  // The kind is the same for each path because a batch keeps no event types.
  for (const auto& path : paths) events.push_back({{"path", path}, {"kind", "Any"}});
  return events;
}

}  // namespace kestrafin::shell
