#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/json.hpp"
#include "core/reply.hpp"
#include "core/window.hpp"

namespace kestrafin {

// One call as the shell (or the headless driver) hands it to the dispatcher.
struct CommandCall {
  std::string command;
  Json args;  // the call's JSON object; arguments stand under their camel-case keys
  std::weak_ptr<Window> window;
  ReplyChannel reply;
};

// What a command body sees besides its decoded arguments: the application handle and the
// window that sent the call.
class CommandContext {
 public:
  CommandContext(AppHandle app, std::weak_ptr<Window> window, std::string_view command)
      : app_(std::move(app)), window_(std::move(window)), command_(command) {}

  AppHandle& app() { return app_; }
  const std::weak_ptr<Window>& window() const { return window_; }
  std::string_view command() const { return command_; }

  // Sends an event to the calling window only.
  void emit_to_window(std::string_view event, const Json& payload) const { app_.emit_to(window_, event, payload); }

 private:
  AppHandle app_;
  std::weak_ptr<Window> window_;
  std::string command_;
};

}  // namespace kestrafin
