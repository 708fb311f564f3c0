/*
 * Creates the web view and carries all traffic between it and the program. The page is loaded
 * through the app scheme, which serve_asset answers from the packed assets; its messages arrive in
 * message_received and go on to the bridge, while replies and events return as JavaScript calls
 * with arguments. decide_policy keeps the view on the app's own addresses. build_web_view has to
 * run before a page is loaded or anything is delivered, and the bridge must be set before the page
 * sends a message. The signal handlers hold a raw pointer to the window object, which must outlive
 * the view.
 */
#include <libsoup/soup.h>

#include <cstdio>
#include <stdexcept>

#include "core/version.gen.hpp"
#include "protocol/events.gen.hpp"
#include "shell/assets.hpp"
#include "shell/child_processes.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/window_chrome.hpp"
#include "shell/page_script.hpp"

namespace kestrafin::shell {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  // The request does not take ownership of the error, so the handle frees it on return.
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

// The scheme, the injected script and the message channel are all set up before the view exists,
// so the first page loaded already finds them. Throws when the channel can't be registered.
void MainWindow::build_web_view(const std::string& invoke_key) {
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, std::string(app_scheme).c_str(), serve_asset, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(context_);
  // Marking the scheme as secure makes WebKit treat its pages like https ones; marking it
  // CORS-enabled allows cross-origin requests to it under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The script carries the invoke key and the page's configuration. Injection at document start
  // puts it ahead of the page's own scripts, and the top-frame setting keeps it, and so the key,
  // out of subframes.
  auto script_text = bridge_script(invoke_key, page_config_json(app_.config()));
  auto* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  // The content manager holds its own reference, so ours can go.
  webkit_user_script_unref(script);
  // The signal's detail must be the same channel name that is registered next. Connecting first
  // means no message can arrive without a handler.
  g_signal_connect(content.get(), ("script-message-received::" + std::string(message_channel)).c_str(),
                   G_CALLBACK(message_received), this);
  if (!webkit_user_content_manager_register_script_message_handler(content.get(),
                                                                   std::string(message_channel).c_str())) {
    throw std::runtime_error("the page's message channel cannot be registered");
  }

  // Lets a WebDriver session drive the program. The session is given the name and version to
  // report, and when it asks for a web view it gets the existing one, not a new one. view_ is read
  // only at that moment, so it doesn't matter that it is created further down.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
                       auto* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "kestrafin");
                       webkit_application_info_set_version(info, version_major, version_minor, version_patch);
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

  // The context, the content manager and the automation flag can be set only during construction,
  // hence g_object_new with properties instead of setters afterwards.
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content.get(),
                                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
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
        // The dragged data is delivered separately from the drop, so the addresses wait in
        // dropped_uris_ until drag-drop reads them. Each delivery replaces the previous list.
        window->dropped_uris_.clear();
        // Gives a newly allocated, null-terminated array, or null when the data holds no URIs.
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
                       if (GCharPtr path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)})
                         paths.push_back(path.get());
                     }
                     // The page hears only of drops with at least one local file. The list is then
                     // emptied so that a later drop can't report the same files again.
                     if (!paths.empty()) window->app_.emit_to(window->self_, events::file_drop, paths);
                     window->dropped_uris_.clear();
                     return FALSE;  // WebKit still sees the drop; navigation away is refused by policy
                   }),
                   this);
}

void MainWindow::load_start_page() { webkit_web_view_load_uri(view_, std::string(start_address).c_str()); }

// Exactly one of the two callback ids is used: with success 7 and error 8, a failed reply calls
// onReply(8, text). The && guard in the script makes the call do nothing on a page without the
// injected object.
void MainWindow::deliver_reply(const CallbackIds& ids, const Reply& reply) {
  call_page("window.__KESTRAFIN_INTERNALS__ && window.__KESTRAFIN_INTERNALS__.onReply(id, text)",
            {{"id", static_cast<double>(reply.ok ? ids.success : ids.error)}}, reply.json_text);
}

// Builds its own argument dictionary because an event needs two strings, while call_page carries
// numbers and a single text.
void MainWindow::deliver_event(std::string_view event, const std::string& payload_json) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(std::string(event).c_str()));
  g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(payload_json.c_str()));
  // The length -1 means the script is null-terminated. No callback is given, so the call returns
  // at once and a script error goes unreported here. The call consumes the floating dictionary.
  webkit_web_view_call_async_javascript_function(
      view_, "window.__KESTRAFIN_INTERNALS__ && window.__KESTRAFIN_INTERNALS__.onEvent(event, text)", -1,
      g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Each entry becomes a variable of that name inside `body`, so the names must match those the
// script uses. "text" is added to every call and must not appear among `numbers`.
void MainWindow::call_page(const char* body, std::initializer_list<std::pair<const char*, double>> numbers,
                           const std::string& text) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : numbers) g_variant_builder_add(&builder, "{sv}", name, g_variant_new_double(value));
  g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(view_, body, -1, g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

// Answers one request for the app scheme. An address outside the app or an unknown path finishes
// the request with an error; every path through here must finish it, or the page would wait for
// the resource.
void MainWindow::serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_address(uri)) return finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "unknown origin");
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = find_asset(packed_assets(), path ? path : "/");
  if (!asset) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "not found");
  // WebKit may read the stream after this function has returned, so the bytes move into a heap
  // string that GBytes owns and deletes with its last reference. Only `bytes` is moved out of the
  // asset; its content type is still used below.
  auto* holder = new std::string(std::move(asset->bytes));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, holder));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  // Built on the first successful request and reused after that, as the packed scripts' hashes
  // serve for the whole run.
  static const std::string policy = content_security_policy(packed_script_hashes());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // Tells WebKit not to guess types, so a script or style sheet with a wrong content type would be
  // refused.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// TRUE means the decision was made here, FALSE leaves it to WebKit. An app address loads in place;
// a clicked https link opens in the system browser; the same link followed by a script without a
// user gesture goes nowhere, and neither does a file address. A request for a new window is
// refused even for an app address.
gboolean MainWindow::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  // Must come before the cast below: other decision types, such as responses, are not navigation
  // decisions.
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
    if (auto opened = open_with_default_program(std::string(address)); !opened) {
      std::fprintf(stderr, "kestrafin: cannot open %s: %s\n", uri, opened.error().message.c_str());
    }
  }
  return TRUE;
}

void MainWindow::message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_ptr) {
  auto* window = static_cast<MainWindow*>(self_ptr);
  // The address the view is showing is checked before the message is even looked at.
  const char* shown = webkit_web_view_get_uri(window->view_);
  if (!shown || !is_app_address(shown)) {
    std::fprintf(stderr, "kestrafin: dropped a message from a page that is not ours\n");
    return;
  }
  // Borrowed from `result`, so it must not be unreferenced here.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "kestrafin: dropped a message from the page: it is not a text\n");
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  std::string message(text ? text.get() : "");
  // self_ is weak, so the window doesn't keep itself alive. Once the object is gone the message is
  // dropped; otherwise the lock keeps it alive while the bridge works on the message.
  if (auto self = window->self_.lock()) window->bridge_->receive(message, self);
}

}  // namespace kestrafin::shell
