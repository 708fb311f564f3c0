/*
 * Builds the GTK main window around the web view, reports window and theme changes to the page as
 * events, and carries out window operations requested by name. The web view is made first, because
 * the window's layout packs it. Signal handlers receive a plain pointer to this object, so it must
 * live as long as they are connected. Operations need a window that has been built, since they
 * read its GDK state before choosing what to do.
 */
#include "shell/gtk/main_window.hpp"

#include "protocol/events.gen.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/window_chrome.hpp"

namespace kestrafin::shell {
namespace {

// The default window icon, 32 x 32 RGBA, drawn by the program itself: a rounded square in
// the product's green with a white check mark.
GObjectPtr<GdkPixbuf> default_window_icon() {
  // Caller owns the returned pixbuf, which can be null if the conversion fails.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(surface);
  const double radius = 7;
  // Starts with no current point, so no stray line leads into the first arc. That arc runs from
  // (25, 0) to (32, 7); cairo then joins each arc to the next with a straight edge, and closing
  // the path adds the top edge.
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
  // y grows downwards, so the mark goes down to (14, 23) and then up to (24, 10). The 4-pixel line
  // reaches 2 pixels beyond these points and stays inside the square.
  cairo_move_to(cr, 8, 17);
  cairo_line_to(cr, 14, 23);
  cairo_line_to(cr, 24, 10);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // The pixels are copied, so the surface can be released afterwards.
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_get_from_surface(surface, 0, 0, 32, 32));
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace

void MainWindow::build(const std::shared_ptr<MainWindow>& self, const std::string& invoke_key) {
  // Set before the signals are connected, because their handlers pass it on as the target of each
  // event.
  self_ = self;
  build_web_view(invoke_key);
  build_window();
}

void MainWindow::build_window() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Kestrafin");
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  remember_window_placement(GTK_WINDOW(window_), app_.paths().app_local_data);
  follow_page_title(GTK_WINDOW(window_), view_);
  // The window takes its own reference, and the handle gives up ours at the end of the statement.
  // Without an icon the window is still built.
  if (auto icon = default_window_icon()) gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
  auto* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The menu bar keeps its natural height, and the view takes the remaining space as the window
  // grows.
  gtk_box_pack_start(GTK_BOX(layout), build_menu_bar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), layout);

  // Destroying the window ends the process right here, so gtk_main() does not return by this way.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { end_process(0); }), nullptr);
  // Returning FALSE here and in the focus-out handler lets GTK go on with its own focus handling.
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
  // An allocation can repeat the previous size, and it is then reported again; listeners must
  // accept equal sizes in a row.
  g_signal_connect(window_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* area, gpointer self_ptr) {
                     auto* window = static_cast<MainWindow*>(self_ptr);
                     window->app_.emit_to(window->self_, events::window_resized,
                                          Json{{"width", area->width}, {"height", area->height}});
                   }),
                   this);
  // One handler serves both settings because the theme is worked out from the two together. A
  // change of either sends the resulting "dark" or "light", even if it is the same as before.
  auto theme_changed = +[](GObject*, GParamSpec*, gpointer self_ptr) {
    auto* window = static_cast<MainWindow*>(self_ptr);
    window->app_.emit_to(window->self_, events::theme_changed, window->current_theme());
  };
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(theme_changed), this);
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme", G_CALLBACK(theme_changed),
                   this);
  // Showing the window also realizes it, which gives it the GDK window that window_operation()
  // reads.
  gtk_widget_show_all(window_);
  // Key presses go to the page from the start, without a click into it first.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

std::string MainWindow::current_theme() {
  gboolean dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &raw_name,
               nullptr);
  // g_object_get returns a copy of the string, which the handle frees.
  GCharPtr name(raw_name);
  // Either sign is enough: "Adwaita-dark" counts as dark without the preference, and "Adwaita"
  // counts as dark only with it.
  bool dark_name = name && g_str_has_suffix(name.get(), "-dark");
  return dark || dark_name ? "dark" : "light";
}

Outcome MainWindow::window_operation(std::string_view operation) {
  auto* window = GTK_WINDOW(window_);
  // Taken before the operation runs; the minimized and fullscreen answers are single bits of it.
  auto state = gdk_window_get_state(gtk_widget_get_window(window_));
  // Questions return their answer from their own branch, while actions fall through to the null at
  // the end. A close that goes through destroys the window, and so ends the process by the
  // "destroy" handler.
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
    // Sizes are in application pixels: at scale factor 2, a width of 800 covers 1600 device
    // pixels.
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return Json{{"width", width}, {"height", height}};
  } else if (operation == "theme") {
    return Json(current_theme());
  } else {
    // An unknown name becomes a failed outcome carrying that name, not an exception.
    return Outcome::failure("unknown window operation " + std::string(operation));
  }
  // The action was requested and has no value to give, so the answer is null.
  return nullptr;
}

}  // namespace kestrafin::shell
