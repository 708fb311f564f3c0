#include "shell/bridge.hpp"

#include <sys/random.h>

#include <array>
#include <cstdio>

#include "core/reply.hpp"

namespace kestrafin::shell {
namespace {

// Compares without an early exit, so the time taken does not tell how much of a guess matched.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

std::optional<std::uint64_t> callback_id(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

std::variant<IncomingCall, std::string> parse_message(std::string_view text, std::string_view invoke_key) {
  Json message = parse_json_or_discarded(text);
  if (!message.is_object()) return std::string("the message is not a JSON object");
  auto key = message.find("__invokeKey");
  if (key == message.end() || !key->is_string()) return std::string("the message has no invoke key");
  if (!same_key(key->get_ref<const std::string&>(), invoke_key)) return std::string("the invoke key is wrong");
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return std::string("the message names no command");
  auto success = callback_id(message, "callback");
  auto error = callback_id(message, "error");
  if (!success || !error) return std::string("the message has no callback ids");
  IncomingCall call{command->get<std::string>(), std::move(message), {*success, *error}};
  for (const char* own : {"cmd", "callback", "error", "__invokeKey"}) call.args.erase(own);
  return call;
}

std::string make_invoke_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) throw std::runtime_error("the system's random source failed");
    filled += static_cast<std::size_t>(got);
  }
  std::string key;
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    key += hex;
  }
  return key;
}

void ModuleHost::add(std::string command, RunOn where, Body body) {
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
  ReplyChannel reply(window, call.ids, app.ui_ptr(), call.command);
  auto it = entries_.find(call.command);
  if (it == entries_.end()) {
    reply.reject("unknown shell operation " + call.command);
    return;
  }
  // "module:Fs|readTextFile" is named "Fs.readTextFile" in error texts.
  std::string operation = call.command.substr(call.command.find(':') + 1);
  if (auto bar = operation.find('|'); bar != std::string::npos) operation[bar] = '.';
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
  auto channel = std::make_shared<ReplyChannel>(std::move(reply));
  app.runtime().spawn([run, channel]() mutable { run(*channel); });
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
  if (auto* reason = std::get_if<std::string>(&parsed)) {
    std::fprintf(diagnostics_, "kestrafin: dropped a message from the page: %s\n", reason->c_str());
    std::fflush(diagnostics_);
    return;
  }
  auto& call = std::get<IncomingCall>(parsed);
  if (ModuleHost::is_shell_command(call.command)) {
    modules_->handle(app_, std::move(call), window);
  } else {
    dispatcher_->dispatch(std::move(call.command), std::move(call.args), window, call.ids);
  }
}

}  // namespace kestrafin::shell
