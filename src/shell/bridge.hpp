#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/app.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/window.hpp"

namespace kestrafin::shell {

// One call as the page posts it, after the shell's own members are taken out.
struct IncomingCall {
  std::string command;
  Json args;
  CallbackIds ids;
};

// Parses one posted text: a JSON object with "cmd", the two callback ids "callback" and
// "error", the invoke key "__invokeKey" and the arguments beside them. The alternative is
// why the message is dropped.
std::variant<IncomingCall, std::string> parse_message(std::string_view text, std::string_view invoke_key);

// A fresh per-process invoke key: 32 hexadecimal characters from the system's random source.
std::string make_invoke_key();

// What a built-in module or plugin operation sees.
struct ModuleContext {
  AppHandle app;
  std::weak_ptr<Window> window;
  std::string_view operation;  // "Fs.readTextFile"
};

// Reads one argument of a module call; throws ModuleArgError naming the key.
class ModuleArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
std::string text_arg(const Json& args, std::string_view key);
std::optional<std::string> optional_text_arg(const Json& args, std::string_view key);
bool bool_arg(const Json& args, std::string_view key, bool fallback);
std::uint64_t unsigned_arg(const Json& args, std::string_view key);
std::vector<std::string> texts_arg(const Json& args, std::string_view key);

// The shell's own operations: built-in modules ("module:Fs|readTextFile") and plugins
// ("plugin:fs-watch|watch"). Each call is answered exactly once; a body that throws
// answers with its text.
class ModuleHost {
 public:
  enum class RunOn { UiThread, Worker };
  using Body = std::function<Outcome(ModuleContext&, const Json& args)>;

  void add(std::string command, RunOn where, Body body);
  void handle(const AppHandle& app, IncomingCall call, const std::shared_ptr<Window>& window) const;

  static bool is_shell_command(std::string_view command);

 private:
  struct Entry {
    RunOn where;
    Body body;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// The shell's receiving end of the message channel: checks the invoke key, sends module
// and plugin calls to the module host and every other call to the dispatcher. Runs on the
// UI thread.
class Bridge {
 public:
  Bridge(AppHandle app, std::shared_ptr<const Dispatcher> dispatcher, std::shared_ptr<const ModuleHost> modules,
         std::string invoke_key, std::FILE* diagnostics = stderr);

  void receive(std::string_view text, const std::shared_ptr<Window>& window) const;
  const std::string& invoke_key() const { return invoke_key_; }

 private:
  AppHandle app_;
  std::shared_ptr<const Dispatcher> dispatcher_;
  std::shared_ptr<const ModuleHost> modules_;
  std::string invoke_key_;
  std::FILE* diagnostics_;
};

}  // namespace kestrafin::shell
