#pragma once

#include <memory>

#include "core/app.hpp"
#include "core/outcome.hpp"
#include "shell/bridge.hpp"
#include "shell/child_processes.hpp"
#include "shell/fs_watch.hpp"

namespace kestrafin::shell {

// What only the window system can do for the modules: the window itself, its dialogs and
// the clipboard. The GTK window provides it; tests use a stand-in. Called on the UI thread.
class NativeHost {
 public:
  virtual ~NativeHost() = default;
  virtual Outcome window_operation(std::string_view operation, const Json& args) = 0;
  virtual Outcome dialog(std::string_view operation, const Json& args) = 0;
  virtual Outcome clipboard(std::string_view operation, const Json& args) = 0;
  // Chooses the menu item of a keyboard shortcut ("new" or "open").
  virtual void choose_menu_item(std::string_view id) = 0;
  // Starts a new instance of the program and ends this one.
  virtual void relaunch() = 0;
  virtual void exit(int code) = 0;
};

struct ShellServices {
  std::shared_ptr<NativeHost> native;
  std::shared_ptr<ChildProcesses> children;
  std::shared_ptr<FileWatchPlugin> watches;
  // Opens an address or file with the default program; returns the error text.
  std::function<std::optional<std::string>(const std::string&)> open_target;
};

// Every built-in module operation and plugin the interface calls, within the scopes.
std::shared_ptr<ModuleHost> build_module_host(ShellServices services);

}  // namespace kestrafin::shell
