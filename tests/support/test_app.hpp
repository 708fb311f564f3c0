#pragma once

// Test harness: a real application handle over a temporary HOME, a queue in place of the
// GTK main loop (the test thread is the UI thread), a window that records replies and
// events and fails the test on a second reply to one call.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/dispatcher.hpp"
#include "core/registry.hpp"
#include "core/ui_executor.hpp"

namespace kestrafin::testing {

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingWindow final : public Window {
 public:
  std::string_view label() const override { return "main"; }
  void deliver_reply(const CallbackIds& ids, const Reply& reply) override;
  void deliver_event(std::string_view event, const std::string& payload_json) override;

  const Reply* reply_for(std::uint64_t success_id) const;
  std::vector<std::uint64_t> reply_order() const { return order_; }
  const std::vector<RecordedEvent>& events() const { return events_; }
  std::size_t reply_count() const { return replies_.size(); }

 private:
  std::map<std::uint64_t, Reply> replies_;
  std::vector<std::uint64_t> order_;
  std::vector<RecordedEvent> events_;
};

// A reply with its JSON parsed.
struct CallResult {
  bool ok = false;
  Json value;         // the success value, or the failure text as a JSON string
  std::string error;  // the failure text (empty on success)
};

class TestApp {
 public:
  // `config` is merged over the built-in configuration; `registry` defaults to the full
  // program registry.
  explicit TestApp(Json config = Json::object(), std::shared_ptr<CommandRegistry> registry = nullptr);
  ~TestApp();

  AppHandle& app() { return *app_; }
  const std::filesystem::path& home() const { return home_.path(); }
  RecordingWindow& window() { return *window_; }
  std::shared_ptr<RecordingWindow> window_ptr() { return window_; }
  QueueUiExecutor& ui() { return *ui_; }
  const Dispatcher& dispatcher() const { return *dispatcher_; }

  // Sends a call and returns its success callback id without waiting.
  std::uint64_t send(const std::string& command, Json args = Json::object());

  // Runs the UI queue until the call's reply arrived; fails the test on time-out.
  CallResult wait(std::uint64_t id, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // send + wait.
  CallResult call(const std::string& command, Json args = Json::object(),
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  TempDir home_;
  std::shared_ptr<QueueUiExecutor> ui_;
  std::optional<AppHandle> app_;
  std::shared_ptr<RecordingWindow> window_;
  std::optional<Dispatcher> dispatcher_;
  std::uint64_t next_id_ = 1;
};

CallResult to_call_result(const Reply& reply);

}  // namespace kestrafin::testing
