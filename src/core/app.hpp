#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/config.hpp"
#include "core/json.hpp"
#include "core/paths.hpp"
#include "core/runtime.hpp"
#include "core/ui_executor.hpp"
#include "core/window.hpp"

namespace kestrafin {

// The application handle: what every command body, task and plugin reaches the process
// through. Cheap to copy; all copies share one process state: configuration, folders, the
// task runtime, the UI executor, the open windows and the managed state (AuthState and
// other values registered once at start-up).
class AppHandle {
 public:
  AppHandle(Config config, Paths paths, std::shared_ptr<Runtime> runtime, std::shared_ptr<UiExecutor> ui);

  const Config& config() const { return shared_->config; }
  const Paths& paths() const { return shared_->paths; }
  Runtime& runtime() const { return *shared_->runtime; }
  UiExecutor& ui() const { return *shared_->ui; }
  const std::shared_ptr<UiExecutor>& ui_ptr() const { return shared_->ui; }

  void add_window(const std::shared_ptr<Window>& window);
  std::vector<std::shared_ptr<Window>> windows() const;

  // Sends an event to every open window, on the UI thread. A payload with invalid UTF-8
  // is sent with U+FFFD in place of the bad bytes.
  void emit(std::string_view event, const Json& payload) const;

  // Sends an event to one window, if it is still open.
  void emit_to(const std::weak_ptr<Window>& window, std::string_view event, const Json& payload) const;

  // Managed state, one value per type, registered once.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(shared_->mutex);
    shared_->state[std::type_index(typeid(T))] = std::move(value);
  }

  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->state.find(std::type_index(typeid(T)));
    if (it == shared_->state.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  template <class T>
  T& state() const {
    auto value = try_state<T>();
    if (!value) throw std::logic_error(std::string("managed state not registered: ") + typeid(T).name());
    return *value;  // managed values live as long as the process state
  }

 private:
  struct Shared {
    Shared(Config c, Paths p, std::shared_ptr<Runtime> r, std::shared_ptr<UiExecutor> u)
        : config(std::move(c)), paths(std::move(p)), runtime(std::move(r)), ui(std::move(u)) {}
    Config config;
    Paths paths;
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<UiExecutor> ui;
    mutable std::mutex mutex;
    std::vector<std::weak_ptr<Window>> windows;
    std::unordered_map<std::type_index, std::shared_ptr<void>> state;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestrafin
