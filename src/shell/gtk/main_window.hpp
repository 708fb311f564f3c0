#pragma once

// The one window, split by concern: main_window.cpp (the GTK window, its signals and
// operations), web_view.cpp (the web view, the app scheme, the page's messages and calls),
// menu_bar.cpp (the menu bar) and native_host.cpp (dialogs, clipboard, questions, relaunch).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/modules.hpp"

namespace kestrafin::shell {

// The one window: GTK window, menu bar and web view; the reply and event target of its
// page, and the native half of the window, dialog and clipboard modules.
class MainWindow final : public Window, public NativeHost {
 public:
  MainWindow(AppHandle app, ShellOptions options) : app_(std::move(app)), options_(std::move(options)) {}

  std::string_view label() const override { return "main"; }

  void build(const std::shared_ptr<MainWindow>& self, const std::string& invoke_key);
  void set_bridge(std::shared_ptr<Bridge> bridge) { bridge_ = std::move(bridge); }
  void load_start_page();

  void deliver_reply(const CallbackIds& ids, const Reply& reply) override;
  void deliver_event(std::string_view event, const std::string& payload_json) override;

  Outcome window_operation(std::string_view operation) override;
  Outcome file_dialog(const FileDialogRequest& request) override;
  Outcome message_dialog(std::string_view operation, const MessageDialogRequest& request) override;
  void write_clipboard(const std::string& text) override;
  std::optional<std::string> read_clipboard() override;
  void relaunch() override;
  // A modal yes/no question over the window; true for yes. UI thread only.
  bool ask_yes_no(const std::string& title, const std::string& text);
  void choose_menu_item(std::string_view id) override { menu_chosen(id); }
  void exit(int code) override { end_process(code); }

 private:
  // web_view.cpp
  void build_web_view(const std::string& invoke_key);
  // Values reach the page only as call arguments, never spliced into script source.
  void call_page(const char* body, std::initializer_list<std::pair<const char*, double>> numbers,
                 const std::string& text);
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void message_received(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

  // main_window.cpp
  void build_window();
  // "dark" when the desktop prefers a dark theme or its theme's name says so, else "light".
  static std::string current_theme();

  // menu_bar.cpp
  GtkWidget* build_menu_bar();
  void menu_chosen(std::string_view id);

  AppHandle app_;
  ShellOptions options_;
  std::weak_ptr<MainWindow> self_;
  std::shared_ptr<Bridge> bridge_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> dropped_uris_;
};

// Starts `program` with `arguments` and ends this process.
[[noreturn]] void replace_process(const char* program, std::vector<std::string> arguments);

}  // namespace kestrafin::shell
