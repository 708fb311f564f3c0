// kestrafin: the desktop program. One window showing the packed interface; every call of
// the interface goes through the shell's message channel to the command dispatcher.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "core/environment.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/menu.hpp"

namespace {

constexpr int start_failure_status = 101;

}  // namespace

int main(int argc, char** argv) {
  kestrafin::shell::ShellOptions options;
  options.argv.assign(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  // Outside a WebDriver session nothing may open the remote inspector.
  if (!options.automation) unsetenv("WEBKIT_INSPECTOR_SERVER");

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Running the application shell failed: cannot open the display\n");
    return start_failure_status;
  }
  (void)kestrafin::shell::menu_bar();  // the menu is data, built before anything else

  auto ui = std::make_shared<kestrafin::shell::GtkUiExecutor>();
  std::optional<kestrafin::AppHandle> app;
  try {
    app.emplace(kestrafin::create_app(kestrafin::process_environment(), ui));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Kestrafin could not start: %s\n", error.what());
    return start_failure_status;
  }
  try {
    kestrafin::shell::run_shell(*app, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Running the application shell failed: %s\n", error.what());
    kestrafin::shell::end_process(start_failure_status);
  }
}
