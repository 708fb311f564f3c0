// bench_bare_webview: the peer of the start-up and round-trip benchmark. A bare WebKitGTK
// window with nothing of the program: it serves the same packed page from the same scheme
// and answers a message with a reply at once. Started by a WebDriver session only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/assets.hpp"

namespace {

// Looks the request's path up in the packed assets and finishes the request on both branches: a
// path with no asset ends in a not-found error, a found one in a stream with its size and content
// type.
void serve(WebKitURISchemeRequest* request, gpointer) {
  auto asset =
      kestrafin::shell::find_asset(kestrafin::shell::packed_assets(), webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The string moves to the heap so that its bytes outlive this call. The GBytes takes it over
  // without copying and deletes it when the last reference is dropped, which may be after WebKit
  // has read the stream.
  auto* holder = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   asset->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Global because the "create-web-view" handler is a lambda turned into a plain function pointer,
// which cannot capture. It is set before the main loop runs and hands out signals.
WebKitWebView* view = nullptr;

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto* context = webkit_web_context_new();
  // The scheme has to be known to the context before the page is loaded from it below.
  webkit_web_context_register_uri_scheme(context, "kestrafin", serve, nullptr, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "kestrafin");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kestrafin");
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                     auto* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "kestrafin-bare");
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // The driver's request for a view is answered with the one already in the
                     // window, so the session drives the page loaded at start-up.
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }), nullptr);
                   }),
                   nullptr);

  auto* content = webkit_user_content_manager_new();
  // The detail after "::" has to match the handler name registered below. Connecting first means
  // no message can arrive without a listener.
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     // The page gets its own value back unchanged, so the measured time is that of
                     // the channel. TRUE tells WebKit that the reply has been taken care of.
                     webkit_script_message_reply_return_value(reply, value);
                     return TRUE;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  // These three properties can only be given at construction, hence g_object_new with the full
  // list.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", TRUE, nullptr));
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the view destroys the window, which in turn ends the main loop and lets main return.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "kestrafin://app/index.html");
  gtk_main();
  return 0;
}
