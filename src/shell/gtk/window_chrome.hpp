#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

namespace kestrafin::shell {

// Gives the window the size, position and maximized state it had when it was last left, and
// keeps them in `app_local_data` whenever they change. Call before the window is shown.
void remember_window_placement(GtkWindow* window, const std::filesystem::path& app_local_data);

// Shows the page's document title in the window's title bar ("<project> — Kestrafin").
void follow_page_title(GtkWindow* window, WebKitWebView* view);

// The web view's own context menu (Back, Forward, Reload...) is not the program's: it shows only
// over editable fields and selected text, and then only with its editing items.
void limit_web_view_context_menu(WebKitWebView* view);

}  // namespace kestrafin::shell
