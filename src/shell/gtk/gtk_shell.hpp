#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/ui_executor.hpp"
#include "shell/bridge.hpp"

namespace kestrafin::shell {

// Posts work into the GTK main loop; the thread that built it is the UI thread.
class GtkUiExecutor final : public UiExecutor {
 public:
  GtkUiExecutor();
  void post(std::function<void()> work) override;
  bool in_ui_thread() const override;

 private:
  std::thread::id owner_;
};

struct ShellOptions {
  bool automation = false;        // let a WebDriver session drive the view
  std::vector<std::string> argv;  // for relaunching
};

// Builds the window with its menu and web view, serves the packed interface, connects the
// message channel, runs the setup hook and then the GTK main loop. Never returns: closing
// the window ends the process with status 0. Throws when the window cannot be built.
[[noreturn]] void run_shell(AppHandle app, const ShellOptions& options);

// Ends the process at once with `code`, after flushing the standard streams: worker
// threads may still run, and static destructors must not race them.
[[noreturn]] void end_process(int code);

}  // namespace kestrafin::shell
