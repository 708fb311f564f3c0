#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/outcome.hpp"
#include "core/result.hpp"
#include "shell/bridge.hpp"
#include "shell/child_processes.hpp"
#include "shell/fs_watch.hpp"

namespace kestrafin::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// A file chooser: open (files, or a folder with `directory`) or save.
struct FileDialogRequest {
  bool saving = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
};

// A message box: "message" (OK), "ask" (yes/no) or "confirm" (OK/cancel).
struct MessageDialogRequest {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // info, warning or error
};

// What only the window system can do for the modules: the window itself, its dialogs and
// the clipboard. The GTK window provides it; tests use a stand-in. Called on the UI thread.
class NativeHost {
 public:
  virtual ~NativeHost() = default;
  // The window operations the interface may use ("show", "isMaximized", "innerSize"...).
  virtual Outcome window_operation(std::string_view operation) = 0;
  // The chosen path, the chosen paths when `multiple`, or null when cancelled.
  virtual Outcome file_dialog(const FileDialogRequest& request) = 0;
  // null for "message"; whether the user agreed for "ask" and "confirm".
  virtual Outcome message_dialog(std::string_view operation, const MessageDialogRequest& request) = 0;
  virtual void write_clipboard(const std::string& text) = 0;
  virtual std::optional<std::string> read_clipboard() = 0;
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
  // Opens an address or file with the default program, or fails with the error text.
  std::function<Result<void>(const std::string&)> open_target;
};

// Every built-in module operation and plugin the interface calls, within the scopes.
std::shared_ptr<ModuleHost> build_module_host(ShellServices services);

}  // namespace kestrafin::shell
