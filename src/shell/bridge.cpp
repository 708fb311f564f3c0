/*
 * Takes messages from the page and sends each to the code that answers it. Bridge::receive parses
 * the text and hands shell commands to ModuleHost and the others to the dispatcher. ModuleHost
 * looks the command up among its registered bodies and runs it on the calling thread or on a
 * spawned one, answering through a ReplyChannel.
 */
#include "shell/bridge.hpp"

#include <cstdio>

#include "core/reply.hpp"
#include "core/runtime.hpp"

namespace kestrafin::shell {

void ModuleHost::add(std::string command, RunOn where, Body body) {
  // Adding a command a second time replaces its earlier body.
  entries_[std::move(command)] = Entry{where, std::move(body)};
}

std::vector<std::string> ModuleHost::operations() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

bool ModuleHost::is_shell_command(std::string_view command) {
  return command.starts_with("module:") || command.starts_with("plugin:");
}

void ModuleHost::handle(const AppHandle& app, IncomingCall call, const std::shared_ptr<Window>& window) const {
  // Made before the lookup so that an unknown command is answered as well.
  ReplyChannel reply(window, call.ids, app.ui_ptr(), call.command);
  auto it = entries_.find(call.command);
  if (it == entries_.end()) {
    reply.reject("unknown shell operation " + call.command);
    return;
  }
  // "module:Fs|readTextFile" is named "Fs.readTextFile" in error texts.
  std::string operation = call.command.substr(call.command.find(':') + 1);
  if (auto bar = operation.find('|'); bar != std::string::npos) operation[bar] = '.';
  // The task owns copies of what it needs, since it may run after this call has returned. The
  // window is held weakly, so pending work does not keep it alive.
  auto run = [app, window = std::weak_ptr<Window>(window), body = it->second.body, operation,
              args = std::move(call.args)](ReplyChannel& channel) {
    ModuleContext context{app, window, operation};
    try {
      channel.send(body(context, args));
    } catch (const ModuleArgError& error) {
      channel.reject("invalid args for " + operation + ": " + error.what());
    } catch (const std::exception& error) {
      channel.reject(operation + " failed: " + error.what());
    }
  };
  if (it->second.where == RunOn::UiThread) {
    run(reply);
    return;
  }
  // Shared so that the task can be copied and the handler below can still reject the call when no
  // thread starts.
  auto channel = std::make_shared<ReplyChannel>(std::move(reply));
  try {
    app.runtime().spawn([run, channel]() mutable { run(*channel); });
  } catch (const ThreadStartError& error) {
    channel->reject(operation + " failed: " + error.what());
  }
}

Bridge::Bridge(AppHandle app, std::shared_ptr<const Dispatcher> dispatcher, std::shared_ptr<const ModuleHost> modules,
               std::string invoke_key, std::FILE* diagnostics)
    : app_(std::move(app)),
      dispatcher_(std::move(dispatcher)),
      modules_(std::move(modules)),
      invoke_key_(std::move(invoke_key)),
      diagnostics_(diagnostics) {}

void Bridge::receive(std::string_view text, const std::shared_ptr<Window>& window) const {
  auto parsed = parse_message(text, invoke_key_);
  if (!parsed) {
    // Without a parsed message there are no call ids to reply to, so the problem goes only to the
    // diagnostics stream.
    std::fprintf(diagnostics_, "kestrafin: dropped a message from the page: %s\n", parsed.error().message.c_str());
    std::fflush(diagnostics_);
    return;
  }
  IncomingCall& call = *parsed;
  if (ModuleHost::is_shell_command(call.command)) {
    modules_->handle(app_, std::move(call), window);
  } else {
    dispatcher_->dispatch(std::move(call.command), std::move(call.args), window, call.ids);
  }
}

}  // namespace kestrafin::shell
