/*
 * Builds a whole application in a temporary home and records what it sends to its window.
 * TestApp::send dispatches a command under a fresh pair of callback ids, and wait() runs the UI
 * queue on the test's thread until RecordingWindow holds a reply for that call. Replies are filed
 * under the success id whether the call succeeded or failed.
 */
#include "support/test_app.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "app/register_all.hpp"
#include "core/environment.hpp"

namespace kestrafin::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kestrafin-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Make everything removable first: tests create read-only files and folders.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Setting permissions follows a link, which could change a target outside this folder, so
    // links are skipped.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

void RecordingWindow::deliver_reply(const CallbackIds& ids, const Reply& reply) {
  // A call may be answered once; a second reply fails the test and the first is kept.
  if (replies_.count(ids.success)) {
    ADD_FAILURE() << "second reply to call " << ids.success << ": " << reply.json_text;
    return;
  }
  replies_.emplace(ids.success, reply);
  order_.push_back(ids.success);
}

void RecordingWindow::deliver_event(std::string_view event, const std::string& payload_json) {
  events_.push_back({std::string(event), Json::parse(payload_json)});
}

const Reply* RecordingWindow::reply_for(std::uint64_t success_id) const {
  auto it = replies_.find(success_id);
  return it == replies_.end() ? nullptr : &it->second;
}

CallResult to_call_result(const Reply& reply) {
  CallResult result;
  result.ok = reply.ok;
  result.value = Json::parse(reply.json_text);
  // A failed reply must carry a JSON string, as get<std::string>() throws on another type.
  if (!reply.ok) result.error = result.value.get<std::string>();
  return result;
}

TestApp::TestApp(Json config, std::shared_ptr<CommandRegistry> registry) : ui_(std::make_shared<QueueUiExecutor>()) {
  // HOME is the one variable given, so the paths resolve from the temporary folder and not from
  // the user's own home.
  auto environment = fixed_environment({{"HOME", home_.path().string()}});
  Config merged = Config::built_in().with(config);
  // The identifier is read here because merged is moved into the application on the next line.
  Paths paths = Paths::resolve(merged.app_identifier(), environment);
  app_.emplace(std::move(merged), std::move(paths), std::make_shared<Runtime>(2), ui_);
  window_ = std::make_shared<RecordingWindow>();
  app_->add_window(window_);
  dispatcher_.emplace(*app_, registry ? std::move(registry) : build_command_registry());
}

TestApp::~TestApp() {
  // Let running tasks finish (and post their replies) before the window goes away.
  app_->runtime().shutdown();
  ui_->run_pending();
}

std::uint64_t TestApp::send(const std::string& command, Json args) {
  std::uint64_t id = next_id_;
  // Each call uses two ids: one that takes 7 and 8 is followed by one starting at 9.
  next_id_ += 2;
  dispatcher_->dispatch(command, std::move(args), window_, CallbackIds{id, id + 1});
  return id;
}

CallResult TestApp::wait(std::uint64_t id, std::chrono::milliseconds timeout) {
  bool arrived = ui_->run_until([&] { return window_->reply_for(id) != nullptr; }, timeout);
  if (!arrived) {
    // ADD_FAILURE does not stop the test, so a failed result is returned for the caller to carry
    // on with.
    ADD_FAILURE() << "no reply to call " << id << " within " << timeout.count() << " ms";
    return CallResult{false, Json("no reply"), "no reply"};
  }
  return to_call_result(*window_->reply_for(id));
}

CallResult TestApp::call(const std::string& command, Json args, std::chrono::milliseconds timeout) {
  return wait(send(command, std::move(args)), timeout);
}

}  // namespace kestrafin::testing
