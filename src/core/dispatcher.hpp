#pragma once

#include <memory>

#include "core/app.hpp"
#include "core/command.hpp"
#include "core/registry.hpp"

namespace kestrafin {

// Answers every command call exactly once. Runs on the UI thread, one call at a time.
// Synchronous commands decode and run here and reply before dispatch returns;
// asynchronous ones move whole into a task on the runtime, which decodes, runs the body
// and replies from there.
class Dispatcher {
 public:
  Dispatcher(AppHandle app, std::shared_ptr<const CommandRegistry> registry)
      : app_(std::move(app)), registry_(std::move(registry)) {}

  void dispatch(CommandCall call) const;

  // Builds the call's reply channel for `window` and dispatches it.
  void dispatch(std::string command, Json args, const std::shared_ptr<Window>& window, CallbackIds ids) const;

  const AppHandle& app() const { return app_; }

 private:
  AppHandle app_;
  std::shared_ptr<const CommandRegistry> registry_;
};

// Runs one decoded-and-bodied command and replies; a body that throws becomes a failure
// reply naming the fault, reported as a fault.
void run_command(const CommandRegistry::Entry& entry, AppHandle app, CommandCall& call);

}  // namespace kestrafin
