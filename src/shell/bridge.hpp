#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/window.hpp"
#include "shell/bridge_message.hpp"

namespace kestrafin::shell {

// What a built-in module or plugin operation sees.
struct ModuleContext {
  AppHandle app;
  std::weak_ptr<Window> window;
  std::string_view operation;  // "Fs.readTextFile"
};

// Thrown by a module body for an argument that decodes but cannot be used (a relative path,
// a program outside the scope); the call fails with its text.
class ModuleArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The shell's own operations: built-in modules ("module:Fs|readTextFile") and plugins
// ("plugin:fs-watch|watch"). Each call is answered exactly once; a body that throws
// answers with its text.
class ModuleHost {
 public:
  enum class RunOn { UiThread, Worker };
  using Body = std::function<Outcome(ModuleContext&, const Json& args)>;

  // Binds operation Op (a type generated from the protocol table): the call's arguments are
  // decoded as a command's are, and the body is called as body(ModuleContext&, const
  // Op::Args&); an argument that does not decode fails the call before the body runs.
  template <class Op, class Body>
  void bind(RunOn where, Body body) {
    add(std::string(Op::command), where,
        [body = std::move(body)](ModuleContext& context, const Json& object) mutable -> Outcome {
          typename Op::Args args;
          if (auto error = Op::decode(object, args)) return Outcome::failure(std::move(*error));
          return body(context, static_cast<const typename Op::Args&>(args));
        });
  }

  void add(std::string command, RunOn where, Body body);
  void handle(const AppHandle& app, IncomingCall call, const std::shared_ptr<Window>& window) const;

  static bool is_shell_command(std::string_view command);

  // The operations bound so far ("module:Fs|readTextFile", ...), in name order.
  std::vector<std::string> operations() const;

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
