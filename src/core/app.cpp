/*
 * Keeps the list of windows under the shared mutex and delivers events to them through the UI
 * executor. The list holds weak references, so it does not keep a window alive. Events capture
 * their name and payload as text, so the caller's data may be gone by the time they are delivered.
 */
#include "core/app.hpp"

#include <algorithm>

namespace kestrafin {

AppHandle::AppHandle(Config config, Paths paths, std::shared_ptr<Runtime> runtime, std::shared_ptr<UiExecutor> ui)
    : shared_(std::make_shared<Shared>(std::move(config), std::move(paths), std::move(runtime), std::move(ui))) {}

void AppHandle::add_window(const std::shared_ptr<Window>& window) {
  std::lock_guard lock(shared_->mutex);
  auto& windows = shared_->windows;
  // Expired entries are removed only here, so the list cannot grow without bound as windows come
  // and go.
  windows.erase(std::remove_if(windows.begin(), windows.end(), [](const auto& w) { return w.expired(); }),
                windows.end());
  windows.push_back(window);
}

std::vector<std::shared_ptr<Window>> AppHandle::windows() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<std::shared_ptr<Window>> open;
  for (const auto& weak : shared_->windows) {
    if (auto window = weak.lock()) open.push_back(std::move(window));
  }
  return open;
}

void AppHandle::emit(std::string_view event, const Json& payload) const {
  ui().dispatch([self = *this, name = std::string(event), text = to_json_text_lossy(payload)] {
    // windows() releases the mutex before returning, so a delivery may itself add a window without
    // a deadlock.
    for (const auto& window : self.windows()) window->deliver_event(name, text);
  });
}

void AppHandle::emit_to(const std::weak_ptr<Window>& window, std::string_view event, const Json& payload) const {
  ui().dispatch([window, name = std::string(event), text = to_json_text_lossy(payload)] {
    if (auto target = window.lock()) target->deliver_event(name, text);
  });
}

}  // namespace kestrafin
