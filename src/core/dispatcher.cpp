/*
 * Routes a command call to its registered handler and sends the outcome, or a rejection for an
 * unknown command or a thrown exception, through the call's reply channel. The mode in the
 * command's spec decides whether run_command runs at once on the caller's thread or in a runtime
 * task that holds the call.
 */
#include "core/dispatcher.hpp"

#include <exception>

#include "core/faults.hpp"
#include "core/runtime.hpp"

namespace kestrafin {

void run_command(const CommandRegistry::Entry& entry, AppHandle app, CommandCall& call) {
  const std::string name(entry.spec->name);
  try {
    CommandContext context(std::move(app), call.window, name);
    Outcome outcome = entry.handler(context, call.args);
    call.args = nullptr;  // drop the arguments before replying
    call.reply.send(std::move(outcome));
  } catch (const std::exception& error) {
    report_fault("command " + name, error.what());
    call.reply.reject("command " + name + " failed: " + error.what());
  } catch (...) {
    report_fault("command " + name, "unknown exception");
    call.reply.reject("command " + name + " failed: unknown exception");
  }
}

void Dispatcher::dispatch(CommandCall call) const {
  const auto* entry = registry_->find(call.command);
  if (!entry) {
    call.reply.reject("command " + call.command + " not found");
    return;
  }
  // Left only for registered commands and before the body runs, so the trail names the command
  // even when its body fails.
  leave_breadcrumb("command", call.command);
  if (entry->spec->mode == Mode::sync) {
    run_command(*entry, app_, call);
    return;
  }
  if (entry->spec->args.empty()) call.args = nullptr;  // nothing to decode: drop it at once
  // This function and the task share the call, so it can still be rejected here when no thread can
  // be started.
  auto task = std::make_shared<CommandCall>(std::move(call));
  // The task holds the registry too, so its entry outlives any shut-down order.
  try {
    app_.runtime().spawn(
        [registry = registry_, entry, app = app_, task]() mutable { run_command(*entry, std::move(app), *task); });
  } catch (const ThreadStartError& error) {
    task->reply.reject("command " + task->command + " failed: " + error.what());
  }
}

void Dispatcher::dispatch(std::string command, Json args, const std::shared_ptr<Window>& window,
                          CallbackIds ids) const {
  // Built first, because the next line moves command away.
  ReplyChannel reply(window, ids, app_.ui_ptr(), command);
  dispatch(CommandCall{std::move(command), std::move(args), window, std::move(reply)});
}

}  // namespace kestrafin
