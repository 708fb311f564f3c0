/*
 * Restores the window's size, position and maximized state and records later changes, mirrors the
 * page's title in the title bar, and trims the web view's context menu. For the placement, two
 * window signals update one shared PlacementKeeper, and each change restarts a timer that writes
 * it to disk, so dragging does not cause a write per step. The keeper belongs to the GTK window
 * and goes with it. The title and context menu functions stand on their own.
 */
#include "shell/gtk/window_chrome.hpp"

#include <string>

#include "shell/window_state.hpp"

namespace kestrafin::shell {
namespace {

// The wait restarts with each change: moves at 0, 100 and 200 ms lead to a single save at about
// 600 ms.
constexpr guint save_delay_ms = 400;

// What the window's signals share: the folder, the placement as it stands and the pending
// save, owned by the window (freed with it).
struct PlacementKeeper {
  std::filesystem::path folder;
  WindowPlacement placement;
  // Id of the waiting timer, or 0 for none; GLib never hands out 0 as a source id.
  guint pending_save = 0;
};

// True when a point near the window's top-left corner (its title bar) is on a monitor, so a
// window kept on a monitor that is gone is not placed out of reach.
bool on_some_monitor(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // Tests the point 40 pixels right of and 10 below the corner, so a window slightly off the
    // edge still passes. On a monitor starting at x = 0, a window at x = -30 is tested at 10 and
    // can pass, while one at x = -50 is tested at -10 and fails.
    if (x + 40 >= area.x && x + 40 < area.x + area.width && y + 10 >= area.y && y + 10 < area.y + area.height) {
      return true;
    }
  }
  return false;
}

void schedule_save(PlacementKeeper* keeper) {
  if (keeper->pending_save) g_source_remove(keeper->pending_save);
  keeper->pending_save = g_timeout_add(
      save_delay_ms,
      [](gpointer data) -> gboolean {
        auto* kept = static_cast<PlacementKeeper*>(data);
        // Returning G_SOURCE_REMOVE ends this timer, so its id has to be forgotten, or the next
        // change would try to remove a source that no longer exists.
        kept->pending_save = 0;
        save_placement(kept->folder, kept->placement);
        return G_SOURCE_REMOVE;
      },
      keeper);
}

}  // namespace

// Call it before the window is shown, as the default size only counts for the first showing. With
// nothing saved, the window keeps the size and position it would have had anyway.
void remember_window_placement(GtkWindow* window, const std::filesystem::path& app_local_data) {
  auto* keeper = new PlacementKeeper{app_local_data, {}, 0};
  if (auto kept = load_placement(app_local_data)) {
    keeper->placement = *kept;
    gtk_window_set_default_size(window, kept->width, kept->height);
    // Both coordinates must be known and reachable; otherwise the size is still restored and the
    // position is left to the window manager.
    if (kept->x && kept->y && on_some_monitor(*kept->x, *kept->y)) gtk_window_move(window, *kept->x, *kept->y);
    if (kept->maximized) gtk_window_maximize(window);
  }
  // Hands the keeper to the window, which frees it at its own end. The timer holds a raw pointer
  // to the keeper, so a waiting one must be removed before the delete.
  g_object_set_data_full(G_OBJECT(window), "kestrafin-placement", keeper, [](gpointer data) {
    auto* kept = static_cast<PlacementKeeper*>(data);
    if (kept->pending_save) g_source_remove(kept->pending_save);
    delete kept;
  });
  // A maximized window's size is the screen's; the size to restore to is the one before.
  g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* kept = static_cast<PlacementKeeper*>(data);
                     if (gtk_window_is_maximized(GTK_WINDOW(widget))) return FALSE;
                     int x = 0;
                     int y = 0;
                     // These getters pair with the calls that restore the placement: get_size with
                     // the default size, get_position with gtk_window_move. Values measured
                     // another way, for instance with the frame included, could shift the window
                     // at each start.
                     gtk_window_get_size(GTK_WINDOW(widget), &kept->placement.width, &kept->placement.height);
                     gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
                     kept->placement.x = x;
                     kept->placement.y = y;
                     schedule_save(kept);
                     // FALSE lets GTK's own handling of the event continue; TRUE would stop it.
                     return FALSE;
                   }),
                   keeper);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* kept = static_cast<PlacementKeeper*>(data);
                     bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     // This signal also reports focus, minimizing and other states, so a save is
                     // scheduled only when the maximized flag really differs.
                     if (maximized != kept->placement.maximized) {
                       kept->placement.maximized = maximized;
                       schedule_save(kept);
                     }
                     return FALSE;
                   }),
                   keeper);
}

void follow_page_title(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* shown, GParamSpec*, gpointer target) {
                     // The title can be null, for instance before a page has set one;
                     // window_title_for then gets an empty text.
                     const char* title = webkit_web_view_get_title(shown);
                     gtk_window_set_title(GTK_WINDOW(target), window_title_for(title ? title : "").c_str());
                   }),
                   window);
}

// Returning TRUE from the handler suppresses the menu, FALSE shows it. Over editable or selected
// text the menu appears without its navigation, link-opening and download entries; the others,
// such as Copy and Paste, stay.
void limit_web_view_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer) -> gboolean {
                     bool editable = webkit_hit_test_result_context_is_editable(hit);
                     bool selected = webkit_hit_test_result_context_is_selection(hit);
                     if (!editable && !selected) return TRUE;  // nothing of ours to offer: no menu
                     for (GList* item = webkit_context_menu_get_items(menu); item;) {
                       // Fetched before the switch because removing an entry frees its list node,
                       // after which item->next could not be read.
                       GList* next = item->next;
                       auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
                       switch (webkit_context_menu_item_get_stock_action(entry)) {
                         case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
                         case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
                         case WEBKIT_CONTEXT_MENU_ACTION_STOP:
                         case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
                         case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
                         case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
                         case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
                           webkit_context_menu_remove(menu, entry);
                           break;
                         default:
                           break;
                       }
                       item = next;
                     }
                     // If nothing is left after the removals, no empty menu pops up.
                     return webkit_context_menu_get_n_items(menu) == 0;
                   }),
                   nullptr);
}

}  // namespace kestrafin::shell
