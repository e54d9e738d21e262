#include "services/page_menus/menu_gtk.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "platform/gtk/native_menus/app_menu.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/images.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {
namespace {

// What an item of a shown menu needs when it is activated; owned by the item's widget.
struct Activation {
  GtkApp* app;
  std::string window_label;
  std::weak_ptr<PageMenu> item;
};

class PopupAttachment final : public MenuAttachment {
 public:
  TopLevelPtr menu;
};

// Which page menu the application's menus carry, if any: the last one placed there.
struct MenuBarTurn {
  std::uint64_t placed = 0;
  std::uint64_t shown = 0;  // 0 while the application's own menu is shown
};

// The application's menus carry the page's menu until this goes, with the page's menu, unless
// another page menu took its place meanwhile.
class AppMenuAttachment final : public MenuAttachment {
 public:
  AppMenuAttachment(GtkApp& app, std::shared_ptr<MenuBarTurn> turn)
      : app_(app), turn_(std::move(turn)), mine_(turn_->shown) {}
  ~AppMenuAttachment() override {
    if (turn_->shown != mine_) return;
    turn_->shown = 0;
    app_.show_own_menu();
  }

 private:
  GtkApp& app_;
  std::shared_ptr<MenuBarTurn> turn_;
  std::uint64_t mine_;
};

void emit_activation(GtkApp& app, const std::string& window_label, const PageMenu& item) {
  app.emit_to(window_label, menu_event_name, {{"id", item.id}});
}

// A predefined item does what its name says, in the window that showed it.
void run_predefined(GtkApp& app, const std::string& window_label, const std::string& name) {
  WebWindow* window = app.web_window(window_label);
  WebKitWebView* view = window ? window->native_view() : nullptr;
  GtkWindow* native = window ? window->native_window() : nullptr;
  const std::map<std::string_view, const char*> editing = {
      {"copy", WEBKIT_EDITING_COMMAND_COPY},   {"cut", WEBKIT_EDITING_COMMAND_CUT},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select_all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
  };
  if (const auto command = editing.find(name); command != editing.end()) {
    if (view) webkit_web_view_execute_editing_command(view, command->second);
  } else if (name == "quit") {
    app.exit(0);
  } else if (name == "close_window") {
    if (native) gtk_window_close(native);
  } else if (name == "minimize") {
    if (native) gtk_window_iconify(native);
  } else if (name == "maximize") {
    if (native && gtk_window_is_maximized(native)) gtk_window_unmaximize(native);
    else if (native) gtk_window_maximize(native);
  } else if (name == "about" || name == "hide") {
    // The application's own actions, where its menu put them.
    g_action_group_activate_action(G_ACTION_GROUP(app.application()), name.c_str(), nullptr);
  }
}

void on_activate(GtkMenuItem* widget, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  const auto item = activation->item.lock();
  if (!item) return;
  if (item->type == PageMenuKind::check) {
    item->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
  }
  if (item->type == PageMenuKind::predefined) {
    return run_predefined(*activation->app, activation->window_label, item->predefined);
  }
  emit_activation(*activation->app, activation->window_label, *item);
}

void show_accelerator(GtkWidget* widget, const PageMenu& item) {
  if (!item.accelerator) return;
  auto converted = gtk_accelerator(*item.accelerator);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
  if (!converted || !GTK_IS_ACCEL_LABEL(label)) return;
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(converted.value().c_str(), &key, &modifiers);
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
}

GtkWidget* icon_item(const PageMenu& item) {
  GtkWidget* widget = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (item.icon) {
    const int size = 16;
    auto pixbuf = pixbuf_of(*item.icon);
    auto scaled = GObjectPtr<GdkPixbuf>::adopt(
        pixbuf ? gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR) : nullptr);
    if (scaled) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(scaled.get()));
  }
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(item.text.c_str()));
  gtk_container_add(GTK_CONTAINER(widget), box);
  return widget;
}

GtkWidget* build_menu(GtkApp& app, const std::string& window_label, const PageMenu& menu);

GtkWidget* build_item(GtkApp& app, const std::string& window_label,
                      const std::shared_ptr<PageMenu>& item) {
  if (item->type == PageMenuKind::separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = nullptr;
  if (item->type == PageMenuKind::check) {
    widget = gtk_check_menu_item_new_with_label(item->text.c_str());
    // Set before the handler is connected: setting it activates the item.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked);
  } else if (item->type == PageMenuKind::icon) {
    widget = icon_item(*item);
  } else {
    widget = gtk_menu_item_new_with_label(item->text.c_str());
  }
  gtk_widget_set_sensitive(widget, item->enabled);
  if (item->type == PageMenuKind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(app, window_label, *item));
    return widget;
  }
  show_accelerator(widget, *item);
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate),
                        new Activation{&app, window_label, item},
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                        GConnectFlags{});
  return widget;
}

GtkWidget* build_menu(GtkApp& app, const std::string& window_label, const PageMenu& menu) {
  GtkWidget* native = gtk_menu_new();
  for (const auto& item : menu.items) {
    gtk_menu_shell_append(GTK_MENU_SHELL(native), build_item(app, window_label, item));
  }
  gtk_widget_show_all(native);
  return native;
}

// Drops what earlier showings of `menu` built of the same kind.
template <typename Kind>
void drop_attachments(PageMenu& menu) {
  std::erase_if(menu.attachments, [](const std::unique_ptr<MenuAttachment>& attachment) {
    return dynamic_cast<Kind*>(attachment.get()) != nullptr;
  });
}

// Where the menu opens, in the coordinates of the view's GDK window: `at` in the page's, else
// the pointer. A page's call is no input event, so GTK has no event to find the pointer by.
GdkRectangle popup_point(GtkWidget* view, std::optional<MenuPoint> at) {
  GdkWindow* window = gtk_widget_get_window(view);
  int x = 0;
  int y = 0;
  if (at) {
    // The page's coordinates are CSS pixels, which the page's zoom makes larger on the screen.
    const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view));
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    const bool own_window = gtk_widget_get_has_window(view);
    x = static_cast<int>(at->x * zoom) + (own_window ? 0 : allocation.x);
    y = static_cast<int>(at->y * zoom) + (own_window ? 0 : allocation.y);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  }
  return {x, y, 1, 1};
}

// The event GTK takes the menu as answering. The click that made the page ask, when there was
// one: without it the menu would close at that click's own release. Otherwise a press of the
// pointer now, so that the menu still has a device to grab.
GdkEventPtr popup_trigger(GdkWindow* window, const GdkEvent* press) {
  return press ? GdkEventPtr(gdk_event_copy(press)) : pointer_press(window);
}

Result<> popup(GtkApp& app, const std::string& window_label, const std::shared_ptr<PageMenu>& menu,
               std::optional<MenuPoint> at) {
  WebWindow* window = app.web_window(window_label);
  WebKitWebView* view = window ? window->native_view() : nullptr;
  if (!view || !gtk_widget_get_window(GTK_WIDGET(view))) {
    return failure("window " + window_label + " is not shown");
  }
  drop_attachments<PopupAttachment>(*menu);
  auto attachment = std::make_unique<PopupAttachment>();
  GtkWidget* native = build_menu(app, window_label, *menu);
  attachment->menu.reset(native);
  gtk_menu_attach_to_widget(GTK_MENU(native), GTK_WIDGET(view), nullptr);
  const GdkRectangle point = popup_point(GTK_WIDGET(view), at);
  GdkWindow* view_window = gtk_widget_get_window(GTK_WIDGET(view));
  auto trigger = popup_trigger(view_window, window->recent_press());
  gtk_menu_popup_at_rect(GTK_MENU(native), view_window, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger.get());
  menu->attachments.push_back(std::move(attachment));
  return success();
}

// The page's menu as the application's menus take it: its submenus, one level of items each.
struct AppMenuItems {
  std::vector<Submenu> submenus;
  std::vector<std::weak_ptr<PageMenu>> own;  // by the number in an item's id
};

Result<> add_app_item(GtkApp& app, const std::shared_ptr<PageMenu>& item, Submenu& submenu,
                      AppMenuItems& built) {
  static const std::map<std::string_view, MenuItemKind> standard = {
      {"hide", MenuItemKind::hide}, {"hide_others", MenuItemKind::hide_others},
      {"quit", MenuItemKind::quit}};
  if (item->type == PageMenuKind::separator) {
    submenu.items.push_back(MenuItem::separator());
  } else if (item->type == PageMenuKind::submenu) {
    return failure("the application menu takes one level of submenus");
  } else if (item->predefined == "about") {
    AboutMetadata about;
    if (app.own_menu()) {
      for (const Submenu& own : app.own_menu()->submenus) {
        for (const MenuItem& own_item : own.items) {
          if (own_item.about) about = *own_item.about;
        }
      }
    }
    submenu.items.push_back(MenuItem::about_item(std::move(about)));
  } else if (const auto found = standard.find(item->predefined); found != standard.end()) {
    submenu.items.push_back(MenuItem::standard(found->second));
  } else {
    built.own.push_back(item);
    submenu.items.push_back(MenuItem::own(std::to_string(built.own.size() - 1), item->text,
                                          item->enabled, item->accelerator));
  }
  return success();
}

Result<AppMenuItems> app_menu_items(GtkApp& app, const PageMenu& menu) {
  AppMenuItems built;
  for (const auto& entry : menu.items) {
    if (entry->type != PageMenuKind::submenu) {
      return failure("the application menu takes submenus only, not " + std::string(entry->kind()));
    }
    Submenu submenu{entry->text, entry->enabled, {}};
    for (const auto& item : entry->items) {
      RUVO_TRY(add_app_item(app, item, submenu, built));
    }
    built.submenus.push_back(std::move(submenu));
  }
  if (built.submenus.empty()) return failure("the menu has no submenu");
  return built;
}

Result<> place_in_app_menus(GtkApp& app, const std::shared_ptr<MenuBarTurn>& turn,
                            const std::string& window_label, const std::shared_ptr<PageMenu>& menu,
                            bool keep_own_app_menu) {
  RUVO_TRY_VALUE(built, app_menu_items(app, *menu));
  MenuBar bar;
  if (keep_own_app_menu && app.own_menu() && !app.own_menu()->submenus.empty()) {
    bar.submenus.push_back(app.own_menu()->submenus.front());
  }
  for (Submenu& submenu : built.submenus) bar.submenus.push_back(std::move(submenu));
  auto shown = app.show_menu_bar(
      std::move(bar), [&app, window_label, own = std::move(built.own)](const std::string& id) {
        const auto item = own.at(std::stoul(id)).lock();
        if (!item) return;
        if (item->type == PageMenuKind::check) item->checked = !item->checked;
        if (item->type == PageMenuKind::predefined) {
          return run_predefined(app, window_label, item->predefined);
        }
        emit_activation(app, window_label, *item);
      });
  if (!shown) return shown;
  turn->shown = ++turn->placed;
  drop_attachments<AppMenuAttachment>(*menu);
  menu->attachments.push_back(std::make_unique<AppMenuAttachment>(app, turn));
  return success();
}

}  // namespace

MenuServiceParts menu_service_gtk(GtkApp& app, MenuServiceParts parts) {
  parts.popup = [&app](const std::string& label, const std::shared_ptr<PageMenu>& menu,
                       std::optional<MenuPoint> at) { return popup(app, label, menu, at); };
  auto turn = std::make_shared<MenuBarTurn>();
  parts.set_as_app_menu = [&app, turn](const std::string& label,
                                       const std::shared_ptr<PageMenu>& menu) {
    return place_in_app_menus(app, turn, label, menu, false);
  };
  // Linux has no menu of a window's own: the window's menu is the menu bar that the desktop
  // shows for the application, beside the application menu, never a bar inside the page.
  parts.set_as_window_menu = [&app, turn](const std::string& label,
                                          const std::shared_ptr<PageMenu>& menu) {
    return place_in_app_menus(app, turn, label, menu, true);
  };
  return parts;
}

}  // namespace ruvo::gtk
