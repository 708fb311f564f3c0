#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/register_all.hpp"
#include "app/setup_hook.hpp"
#include "app/update/updater.hpp"
#include "core/dispatcher.hpp"
#include "protocol/events.gen.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/window_chrome.hpp"
#include "shell/menu.hpp"
#include "shell/modules.hpp"
#include "shell/page_script.hpp"

extern char** environ;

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

// The default window icon, 32 x 32 RGBA, drawn by the program itself: a rounded square in
// the product's green with a white check mark.
GdkPixbuf* default_window_icon() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(surface);
  const double radius = 7;
  cairo_new_sub_path(cr);
  cairo_arc(cr, 32 - radius, radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, 32 - radius, 32 - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, radius, 32 - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, radius, radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.17, 0.54, 0.24);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 8, 17);
  cairo_line_to(cr, 14, 23);
  cairo_line_to(cr, 24, 10);
  cairo_stroke(cr);
  cairo_destroy(cr);
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, 32, 32);
  cairo_surface_destroy(surface);
  return icon;
}

// The one window: GTK window, menu bar and web view; the reply and event target of its
// page, and the native half of the window, dialog and clipboard modules.
class MainWindow final : public Window, public NativeHost {
 public:
  MainWindow(AppHandle app, ShellOptions options) : app_(std::move(app)), options_(std::move(options)) {}

  std::string_view label() const override { return "main"; }

  void build(const std::shared_ptr<MainWindow>& self, const std::string& invoke_key);
  void set_bridge(std::shared_ptr<Bridge> bridge) { bridge_ = std::move(bridge); }
  void load_start_page() { webkit_web_view_load_uri(view_, std::string(start_address).c_str()); }

  void deliver_reply(const CallbackIds& ids, const Reply& reply) override {
    call_page("window.__KESTRAFIN_INTERNALS__ && window.__KESTRAFIN_INTERNALS__.onReply(id, text)",
              {{"id", static_cast<double>(reply.ok ? ids.success : ids.error)}}, reply.json_text);
  }

  void deliver_event(std::string_view event, const std::string& payload_json) override {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(std::string(event).c_str()));
    g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(payload_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        view_, "window.__KESTRAFIN_INTERNALS__ && window.__KESTRAFIN_INTERNALS__.onEvent(event, text)", -1,
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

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
  // Values reach the page only as call arguments, never spliced into script source.
  void call_page(const char* body, std::initializer_list<std::pair<const char*, double>> numbers,
                 const std::string& text) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : numbers)
      g_variant_builder_add(&builder, "{sv}", name, g_variant_new_double(value));
    g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(view_, body, -1, g_variant_builder_end(&builder), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }

  GtkWidget* build_menu_bar();
  // "dark" when the desktop prefers a dark theme or its theme's name says so, else "light".
  static std::string current_theme() {
    gboolean dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
                 nullptr);
    bool dark_name = name && g_str_has_suffix(name, "-dark");
    g_free(name);
    return dark || dark_name ? "dark" : "light";
  }
  void menu_chosen(std::string_view id);
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void message_received(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

  AppHandle app_;
  ShellOptions options_;
  std::weak_ptr<MainWindow> self_;
  std::shared_ptr<Bridge> bridge_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> dropped_uris_;
};

void MainWindow::build(const std::shared_ptr<MainWindow>& self, const std::string& invoke_key) {
  self_ = self;
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, std::string(app_scheme).c_str(), serve_asset, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());

  auto* content = webkit_user_content_manager_new();
  auto script_text = bridge_script(invoke_key, page_config_json(app_.config()));
  auto* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, ("script-message-received::" + std::string(message_channel)).c_str(),
                   G_CALLBACK(message_received), this);
  if (!webkit_user_content_manager_register_script_message_handler(content, std::string(message_channel).c_str())) {
    throw std::runtime_error("the page's message channel cannot be registered");
  }

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
                       auto* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "kestrafin");
                       webkit_application_info_set_version(info, 1, 4, 35);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer window) -> WebKitWebView* {
                                          return static_cast<MainWindow*>(window)->view_;
                                        }),
                                        self_ptr);
                     }),
                     this);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  auto* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, options_.automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
  limit_web_view_context_menu(view_);
  // A WebDriver session closes the view; the window goes with it, like a user's close.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self_ptr) {
                     gtk_window_close(GTK_WINDOW(static_cast<MainWindow*>(self_ptr)->window_));
                   }),
                   this);
  g_signal_connect(
      view_, "drag-data-received",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self_ptr) {
        auto* window = static_cast<MainWindow*>(self_ptr);
        window->dropped_uris_.clear();
        if (gchar** uris = gtk_selection_data_get_uris(data)) {
          for (gchar** uri = uris; *uri; ++uri) window->dropped_uris_.emplace_back(*uri);
          g_strfreev(uris);
        }
      }),
      this);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self_ptr) -> gboolean {
                     auto* window = static_cast<MainWindow*>(self_ptr);
                     Json paths = Json::array();
                     for (const auto& uri : window->dropped_uris_) {
                       if (gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
                         paths.push_back(path);
                         g_free(path);
                       }
                     }
                     if (!paths.empty()) window->app_.emit_to(window->self_, events::file_drop, paths);
                     window->dropped_uris_.clear();
                     return FALSE;  // WebKit still sees the drop; navigation away is refused by policy
                   }),
                   this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Kestrafin");
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  remember_window_placement(GTK_WINDOW(window_), app_.paths().app_local_data);
  follow_page_title(GTK_WINDOW(window_), view_);
  if (GdkPixbuf* icon = default_window_icon()) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  auto* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(layout), build_menu_bar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), layout);

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { end_process(0); }), nullptr);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self_ptr) -> gboolean {
                     auto* window = static_cast<MainWindow*>(self_ptr);
                     window->app_.emit_to(window->self_, events::window_focus, true);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self_ptr) -> gboolean {
                     auto* window = static_cast<MainWindow*>(self_ptr);
                     window->app_.emit_to(window->self_, events::window_blur, false);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* area, gpointer self_ptr) {
                     auto* window = static_cast<MainWindow*>(self_ptr);
                     window->app_.emit_to(window->self_, events::window_resized,
                                          Json{{"width", area->width}, {"height", area->height}});
                   }),
                   this);
  auto theme_changed = +[](GObject*, GParamSpec*, gpointer self_ptr) {
    auto* window = static_cast<MainWindow*>(self_ptr);
    window->app_.emit_to(window->self_, events::theme_changed, window->current_theme());
  };
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(theme_changed), this);
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme", G_CALLBACK(theme_changed),
                   this);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

GtkWidget* MainWindow::build_menu_bar() {
  auto* bar = gtk_menu_bar_new();
  auto* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators);
  for (const auto& submenu : menu_bar()) {
    auto* top = gtk_menu_item_new_with_label(std::string(submenu.title).c_str());
    auto* menu = gtk_menu_new();
    for (const auto& entry : submenu.entries) {
      GtkWidget* item = nullptr;
      auto shown_shortcut = [&](GtkWidget* widget, guint key, GdkModifierType modifiers) {
        // Shown only: a GTK accelerator would take the keys away from the page's editors.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, modifiers);
      };
      auto on_activate = [&](GtkWidget* widget, auto action) {
        g_signal_connect(widget, "activate", G_CALLBACK(+action), this);
      };
      switch (entry.kind) {
        case MenuEntryKind::Separator:
          item = gtk_separator_menu_item_new();
          break;
        case MenuEntryKind::Item: {
          item = gtk_menu_item_new_with_label(std::string(entry.title).c_str());
          g_object_set_data_full(G_OBJECT(item), "kestrafin-id", g_strdup(std::string(entry.id).c_str()), g_free);
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self_ptr) {
                             auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "kestrafin-id"));
                             static_cast<MainWindow*>(self_ptr)->menu_chosen(id);
                           }),
                           this);
          if (entry.accelerator == "CmdOrCtrl+N" || entry.accelerator == "CmdOrCtrl+O") {
            guint key = entry.accelerator.back() == 'N' ? GDK_KEY_n : GDK_KEY_o;
            gtk_widget_add_accelerator(item, "activate", accelerators, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
          }
          break;
        }
        case MenuEntryKind::Cut:
          item = gtk_menu_item_new_with_mnemonic("Cu_t");
          shown_shortcut(item, GDK_KEY_x, GDK_CONTROL_MASK);
          on_activate(item, [](GtkMenuItem*, gpointer w) {
            webkit_web_view_execute_editing_command(static_cast<MainWindow*>(w)->view_, WEBKIT_EDITING_COMMAND_CUT);
          });
          break;
        case MenuEntryKind::Copy:
          item = gtk_menu_item_new_with_mnemonic("_Copy");
          shown_shortcut(item, GDK_KEY_c, GDK_CONTROL_MASK);
          on_activate(item, [](GtkMenuItem*, gpointer w) {
            webkit_web_view_execute_editing_command(static_cast<MainWindow*>(w)->view_, WEBKIT_EDITING_COMMAND_COPY);
          });
          break;
        case MenuEntryKind::Paste:
          item = gtk_menu_item_new_with_mnemonic("_Paste");
          shown_shortcut(item, GDK_KEY_v, GDK_CONTROL_MASK);
          on_activate(item, [](GtkMenuItem*, gpointer w) {
            webkit_web_view_execute_editing_command(static_cast<MainWindow*>(w)->view_, WEBKIT_EDITING_COMMAND_PASTE);
          });
          break;
        case MenuEntryKind::Minimize:
          item = gtk_menu_item_new_with_mnemonic("_Minimize");
          on_activate(item, [](GtkMenuItem*, gpointer w) {
            gtk_window_iconify(GTK_WINDOW(static_cast<MainWindow*>(w)->window_));
          });
          break;
        case MenuEntryKind::CloseWindow:
          item = gtk_menu_item_new_with_mnemonic("_Close Window");
          shown_shortcut(item, GDK_KEY_F4, GDK_MOD1_MASK);
          on_activate(item, [](GtkMenuItem*, gpointer w) {
            gtk_window_close(GTK_WINDOW(static_cast<MainWindow*>(w)->window_));
          });
          break;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

void MainWindow::menu_chosen(std::string_view id) {
  // The page first hears which item was chosen, then the menu's own event follows.
  app_.emit_to(self_, events::menu_item, std::string(id));
  handle_menu_event(app_, id, open_with_default_program);
}

void MainWindow::serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_address(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "unknown origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = find_asset(packed_assets(), path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* holder = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  static const std::string policy = content_security_policy(packed_script_hashes());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean MainWindow::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_address(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Our window only ever shows our own page; web addresses go to the system browser.
  webkit_policy_decision_ignore(decision);
  if ((address.starts_with("https://") || address.starts_with("http://")) &&
      webkit_navigation_action_is_user_gesture(action)) {
    if (auto error = open_with_default_program(std::string(address))) {
      std::fprintf(stderr, "kestrafin: cannot open %s: %s\n", uri, error->c_str());
    }
  }
  return TRUE;
}

void MainWindow::message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_ptr) {
  auto* window = static_cast<MainWindow*>(self_ptr);
  const char* shown = webkit_web_view_get_uri(window->view_);
  if (!shown || !is_app_address(shown)) {
    std::fprintf(stderr, "kestrafin: dropped a message from a page that is not ours\n");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "kestrafin: dropped a message from the page: it is not a text\n");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  if (auto self = window->self_.lock()) window->bridge_->receive(message, self);
}

Outcome MainWindow::window_operation(std::string_view operation) {
  auto* window = GTK_WINDOW(window_);
  auto state = gdk_window_get_state(gtk_widget_get_window(window_));
  if (operation == "show")
    gtk_widget_show(window_);
  else if (operation == "hide")
    gtk_widget_hide(window_);
  else if (operation == "close")
    gtk_window_close(window);
  else if (operation == "setFocus")
    gtk_window_present(window);
  else if (operation == "center")
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  else if (operation == "isMaximized")
    return Json(gtk_window_is_maximized(window) != FALSE);
  else if (operation == "isMinimized")
    return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  else if (operation == "isFullscreen")
    return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  else if (operation == "isVisible")
    return Json(gtk_widget_is_visible(window_) != FALSE);
  else if (operation == "isFocused")
    return Json(gtk_window_is_active(window) != FALSE);
  else if (operation == "title")
    return Json(std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
  else if (operation == "scaleFactor")
    return Json(gtk_widget_get_scale_factor(window_));
  else if (operation == "innerSize" || operation == "outerSize") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return Json{{"width", width}, {"height", height}};
  } else if (operation == "theme") {
    return Json(current_theme());
  } else {
    return Outcome::failure("unknown window operation " + std::string(operation));
  }
  return nullptr;
}

Outcome MainWindow::message_dialog(std::string_view operation, const MessageDialogRequest& request) {
  GtkMessageType type = request.kind == "error"     ? GTK_MESSAGE_ERROR
                        : request.kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
  if (operation != "message") type = GTK_MESSAGE_QUESTION;
  GtkButtonsType buttons = operation == "message" ? GTK_BUTTONS_OK
                           : operation == "ask"   ? GTK_BUTTONS_YES_NO
                                                  : GTK_BUTTONS_OK_CANCEL;
  auto* dialog =
      gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, buttons, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.value_or("Kestrafin").c_str());
  int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (operation == "message") return nullptr;
  return Json(answer == GTK_RESPONSE_YES || answer == GTK_RESPONSE_OK);
}

Outcome MainWindow::file_dialog(const FileDialogRequest& request) {
  bool saving = request.saving;
  bool folders = !saving && request.directory;
  auto action = saving ? GTK_FILE_CHOOSER_ACTION_SAVE
                       : (folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  auto* chooser = gtk_file_chooser_native_new(request.title.value_or(saving ? "Save" : "Open").c_str(),
                                              GTK_WINDOW(window_), action, nullptr, nullptr);
  auto* files = GTK_FILE_CHOOSER(chooser);
  bool multiple = !saving && request.multiple;
  gtk_file_chooser_set_select_multiple(files, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  if (const auto& start = request.default_path) {
    if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(files, start->c_str());
    } else if (saving) {
      gchar* folder = g_path_get_dirname(start->c_str());
      gchar* name = g_path_get_basename(start->c_str());
      if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(files, folder);
      gtk_file_chooser_set_current_name(files, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(files, start->c_str());
    }
  }
  for (const auto& given : request.filters) {
    auto* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, given.name.c_str());
    for (const auto& extension : given.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, filter);
  }
  Json chosen = nullptr;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(files);
    Json paths = Json::array();
    for (GSList* at = names; at; at = at->next) {
      paths.push_back(static_cast<char*>(at->data));
      g_free(at->data);
    }
    g_slist_free(names);
    if (!paths.empty()) chosen = multiple ? paths : paths[0];
  }
  g_object_unref(chooser);
  return chosen;
}

void MainWindow::write_clipboard(const std::string& text) {
  auto* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(board, text.c_str(), static_cast<gint>(text.size()));
  gtk_clipboard_store(board);
}

std::optional<std::string> MainWindow::read_clipboard() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) return std::nullopt;
  std::string value(text);
  g_free(text);
  return value;
}

bool MainWindow::ask_yes_no(const std::string& title, const std::string& text) {
  auto* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                        "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer == GTK_RESPONSE_YES;
}

// Starts `program` with the arguments this process was given and ends this process.
[[noreturn]] void replace_process(const char* program, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int error = posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ); error != 0) {
    throw std::runtime_error(std::string("cannot start the program again: ") + std::strerror(error));
  }
  end_process(0);
}

void MainWindow::relaunch() { replace_process("/proc/self/exe", options_.argv); }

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
