#include "platform/gtk/native_menus/screen_menu.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace ruvo::gtk {
namespace {

struct Choice {
  ScreenMenu::Chosen* on_chosen;
  std::string id;
};


}  // namespace

bool ScreenMenu::available() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

void ScreenMenu::show(const std::vector<MenuItem>& items, int x, int y, Chosen on_chosen) {
  // The handler outlives every item that calls it: the items go with the menu, the menu with
  // the next showing or with this object, which owns the handler through the menu's data.
  auto* chosen = new Chosen(std::move(on_chosen));
  GtkWidget* menu = gtk_menu_new();
  g_object_set_data_full(G_OBJECT(menu), "ruvo-chosen", chosen,
                         [](gpointer data) { delete static_cast<Chosen*>(data); });
  for (const MenuItem& item : items) {
    if (item.kind == MenuItemKind::separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    if (item.kind != MenuItemKind::own) continue;
    GtkWidget* widget = item.checked ? gtk_check_menu_item_new_with_label(item.label.c_str())
                                     : gtk_menu_item_new_with_label(item.label.c_str());
    // Set before the handler is connected: only the person's choice is reported.
    if (item.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect_data(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                            auto* choice = static_cast<Choice*>(data);
                            (*choice->on_chosen)(choice->id);
                          }),
                          new Choice{chosen, item.id},
                          [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); },
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  menu_.reset(menu);

  // The point is on the screen, outside any window of the program: the root window holds it.
  GdkWindow* root = gdk_get_default_root_window();
  const GdkRectangle point{x, y, 1, 1};
  auto press = pointer_press(root);
  gtk_menu_popup_at_rect(GTK_MENU(menu), root, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, press.get());
}

}  // namespace ruvo::gtk
