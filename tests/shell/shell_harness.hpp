#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/register_all.hpp"
#include "shell/bridge.hpp"
#include "shell/modules.hpp"
#include "support/test_app.hpp"

namespace kestrafin::shell::testing {

// Stands in for the GTK window's native half and records what it was asked.
class FakeNative final : public NativeHost {
 public:
  Outcome window_operation(std::string_view operation) override {
    operations.emplace_back(operation);
    return Json(true);
  }
  Outcome file_dialog(const FileDialogRequest& request) override {
    operations.emplace_back(request.saving ? "save" : "open");
    file_dialogs.push_back(request);
    return nullptr;
  }
  Outcome message_dialog(std::string_view operation, const MessageDialogRequest& request) override {
    operations.emplace_back(operation);
    message_dialogs.push_back(request);
    return Json(true);
  }
  void write_clipboard(const std::string& text) override {
    operations.emplace_back("writeText");
    clipboard_text = text;
  }
  std::optional<std::string> read_clipboard() override {
    operations.emplace_back("readText");
    return clipboard_text;
  }
  void choose_menu_item(std::string_view id) override { operations.emplace_back("menu:" + std::string(id)); }
  void relaunch() override { operations.emplace_back("relaunch"); }
  void exit(int) override { operations.emplace_back("exit"); }

  std::vector<std::string> operations;
  std::vector<FileDialogRequest> file_dialogs;
  std::vector<MessageDialogRequest> message_dialogs;
  std::string clipboard_text;
};

// The message channel as the page sees it: posts texts to a real bridge over a test
// application, with the shell's modules and a stand-in native window.
class ShellHarness {
 public:
  ShellHarness() : diagnostics_(std::tmpfile()) {
    native = std::make_shared<FakeNative>();
    ShellServices services;
    services.native = native;
    services.open_target = [this](const std::string& target) -> Result<void> {
      opened.push_back(target);
      return {};
    };
    auto dispatcher = std::make_shared<Dispatcher>(test.app(), build_command_registry());
    bridge =
        std::make_shared<Bridge>(test.app(), dispatcher, build_module_host(std::move(services)), key, diagnostics_);
  }
  ~ShellHarness() { std::fclose(diagnostics_); }

  // Posts one raw text as the page would.
  void post_text(const std::string& text) { bridge->receive(text, test.window_ptr()); }

  // Posts a call with the right key and waits for its answer.
  kestrafin::testing::CallResult call(const std::string& command, Json args = Json::object(),
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto id = next_id_;
    next_id_ += 2;
    args["cmd"] = command;
    args["callback"] = id;
    args["error"] = id + 1;
    args["__invokeKey"] = key;
    post_text(args.dump());
    return test.wait(id, timeout);
  }

  // Everything the bridge wrote to its diagnostics stream.
  std::string diagnostics() const {
    std::fflush(diagnostics_);
    std::rewind(diagnostics_);
    std::string text;
    char buffer[512];
    while (auto got = std::fread(buffer, 1, sizeof buffer, diagnostics_)) text.append(buffer, got);
    return text;
  }

  // Runs the UI queue until an event named `name` has arrived `count` times.
  bool wait_for_events(const std::string& name, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return test.ui().run_until([&] { return events_named(name).size() >= count; }, timeout);
  }

  std::vector<Json> events_named(const std::string& name) {
    std::vector<Json> payloads;
    for (const auto& event : test.window().events()) {
      if (event.name == name) payloads.push_back(event.payload);
    }
    return payloads;
  }

  kestrafin::testing::TestApp test;
  std::shared_ptr<FakeNative> native;
  std::shared_ptr<Bridge> bridge;
  std::vector<std::string> opened;
  const std::string key = "0123456789abcdef0123456789abcdef";

 private:
  std::FILE* diagnostics_;
  std::uint64_t next_id_ = 1001;
};

}  // namespace kestrafin::shell::testing
