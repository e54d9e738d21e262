#include "platform/gtk/native_menus/title_area_menu.h"

#include "platform/gtk/native_menus/app_menu.h"
#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {
namespace {

constexpr const char* menu_key = "ruvo-title-area-menu";

}  // namespace

void show_title_area_menu(GtkApp& app, GtkWidget* anchor, const GdkEvent* press) {
  // The application's own actions: the items do what the application menu's do, and an item
  // whose action is not there is shown insensitive.
  auto model = GObjectPtr<GMenu>::adopt(g_menu_new());
  g_menu_append(model.get(), about_label(app).c_str(), "app.about");
  g_menu_append(model.get(), quit_label(app).c_str(), "app.quit");
  GtkWidget* menu = gtk_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_menu_attach_to_widget(GTK_MENU(menu), anchor, nullptr);
  // The anchor keeps its last menu, with a reference of its own, until the next one replaces
  // it or the anchor goes.
  g_object_set_data_full(G_OBJECT(anchor), menu_key, g_object_ref(menu), [](gpointer shown) {
    gtk_widget_destroy(GTK_WIDGET(shown));
    g_object_unref(shown);
  });
  gtk_menu_popup_at_pointer(GTK_MENU(menu), press);
}

}  // namespace ruvo::gtk
