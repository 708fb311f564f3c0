#include "shell/gtk/gtk_shell.hpp"

#include <unistd.h>

#include <cstdio>

#include "app/register_all.hpp"
#include "app/setup_hook.hpp"
#include "app/update/updater.hpp"
#include "core/dispatcher.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/modules.hpp"

namespace kestrafin::shell {

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

GtkUiExecutor::GtkUiExecutor() : owner_(std::this_thread::get_id()) {}

void GtkUiExecutor::post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool GtkUiExecutor::in_ui_thread() const { return std::this_thread::get_id() == owner_; }

namespace {

// The once-per-start update check. It runs in the background; an offer is put to the user
// in a dialog over the window, and an installed update starts the new program in place of
// this one.
void start_background_update_check(const AppHandle& app, const std::shared_ptr<MainWindow>& window,
                                   const ShellOptions& options) {
  auto updater = app::updater_options(app);
  updater.ask = [weak = std::weak_ptr<MainWindow>(window),
                 current = updater.current_version](const app::UpdateOffer& offer) {
    auto shown = weak.lock();
    return shown && shown->ask_yes_no("Kestrafin", app::update_question(offer, current));
  };
  updater.restart = [argv = options.argv](const std::filesystem::path& executable) {
    replace_process(executable.c_str(), argv);
  };
  // The outcome is not waited for: a failed check shows nothing and a declined update is
  // offered again at the next start.
  (void)app::start_update_check(app, std::move(updater));
}

}  // namespace

void run_shell(AppHandle app, const ShellOptions& options) {
  auto invoke_key = make_invoke_key();
  auto window = std::make_shared<MainWindow>(app, options);
  window->build(window, invoke_key);
  app.add_window(window);

  ShellServices services;
  services.native = window;
  auto modules = build_module_host(std::move(services));
  auto dispatcher = std::make_shared<Dispatcher>(app, build_command_registry());
  window->set_bridge(std::make_shared<Bridge>(app, dispatcher, modules, invoke_key));

  window->load_start_page();
  run_setup_hook(app);
  start_background_update_check(app, window, options);
  gtk_main();
  end_process(0);
}

}  // namespace kestrafin::shell
