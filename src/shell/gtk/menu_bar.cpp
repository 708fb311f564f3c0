/*
 * Turns the shared menu description into a GTK menu bar and routes what the user chooses. Entries
 * with an id go through menu_chosen, which tells the page and then runs the shared menu handler;
 * editing and window entries act directly on the web view or the GTK window. The handlers carry a
 * raw pointer to the MainWindow, so that object has to outlive the menu widgets.
 */
#include "protocol/events.gen.hpp"
#include "shell/child_processes.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/menu.hpp"

namespace kestrafin::shell {

// Needs window_ to exist, because the accelerator group is attached to it first. view_ is read
// only when an editing item is activated, so it may still be null here. The bar comes back
// unparented, for the caller to put in a container.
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
      // The unary plus turns a lambda without captures into a plain function pointer, which
      // G_CALLBACK can cast. An action therefore can't capture anything and gets the window
      // through the signal's user data.
      auto on_activate = [&](GtkWidget* widget, auto action) {
        g_signal_connect(widget, "activate", G_CALLBACK(+action), this);
      };
      switch (entry.kind) {
        case MenuEntryKind::Separator:
          item = gtk_separator_menu_item_new();
          break;
        case MenuEntryKind::Item: {
          item = gtk_menu_item_new_with_label(std::string(entry.title).c_str());
          // The item owns this copy of the id and frees it with g_free when it goes. The handler
          // reads it back long after this loop has ended.
          g_object_set_data_full(G_OBJECT(item), "kestrafin-id", g_strdup(std::string(entry.id).c_str()), g_free);
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self_ptr) {
                             auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "kestrafin-id"));
                             static_cast<MainWindow*>(self_ptr)->menu_chosen(id);
                           }),
                           this);
          // These two are real accelerators, unlike the shown ones: the keys activate the item and
          // so reach menu_chosen. For "CmdOrCtrl+N" the last character is 'N', which gives
          // GDK_KEY_n with Control. A different accelerator string is neither bound nor displayed.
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
            // Asks for a close as the window manager would, so delete-event handlers still run and
            // can refuse it.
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

// Clicks, accelerators and choose_menu_item all end here, so they have the same effect. The id is
// only a view and must stay valid for the whole call; the page's event gets its own copy.
void MainWindow::menu_chosen(std::string_view id) {
  // The page first hears which item was chosen, then the menu's own event follows.
  app_.emit_to(self_, events::menu_item, std::string(id));
  handle_menu_event(app_, id, open_with_default_program);
}

}  // namespace kestrafin::shell
