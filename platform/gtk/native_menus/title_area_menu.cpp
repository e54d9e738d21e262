/*
 * Builds one menu model and one action group and lends both to two kinds of widget: menu buttons
 * made for title areas, and menus popped up at the pointer. Items name their actions under one
 * prefix, so a widget can run them once the group has been inserted into it. A chosen item comes
 * back through a static handler, which shows the about panel, exits the app or delivers a menu
 * event. Buttons are tracked weakly, and a change of the status area shows or hides those that
 * still exist.
 */
#include "platform/gtk/native_menus/title_area_menu.h"

#include <algorithm>

#include "base/translation.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/native_menus/about_panel.h"
#include "platform/gtk/native_menus/app_menu.h"

namespace ruvo::gtk {
namespace {

// Must match the "title-area." prefix of the action names in set_items, or the items find no
// action to run.
constexpr const char* group_name = "title-area";
constexpr const char* menu_key = "ruvo-title-area-menu";

// The handler gets `self` as its user data. The action map takes its own reference, so the caller
// may drop the returned one at once.
GObjectPtr<GSimpleAction> new_action(const char* name, const GVariantType* parameter,
                                     GCallback on_activate, gpointer self) {
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name, parameter));
  g_signal_connect(action.get(), "activate", on_activate, self);
  return action;
}

// The About item's metadata in the application's own menu, when it has one.
AboutMetadata own_about(const GtkApp& app) {
  if (!app.own_menu()) return {};
  for (const Submenu& submenu : app.own_menu()->submenus) {
    for (const MenuItem& item : submenu.items) {
      // An About item without metadata is passed over, so the first one that has some wins.
      if (item.kind == MenuItemKind::about && item.about) return *item.about;
    }
  }
  return {};
}

}  // namespace

// Controls go with their windows; the menu only forgets them.
struct TitleAreaMenu::WeakWidget {
  explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref, widget); }
  ~WeakWidget() { g_weak_ref_clear(&ref); }
  // Gives a strong reference that keeps the widget alive while it is used, or an empty pointer
  // once the widget is gone.
  GObjectPtr<GtkWidget> get() {
    return GObjectPtr<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(&ref)));
  }
  // GLib records the address of a GWeakRef, so it must not move: hence a vector of pointers, not
  // of values.
  GWeakRef ref;
};

TitleAreaMenu::TitleAreaMenu(GtkApp& app)
    : app_(app),
      model_(GObjectPtr<GMenu>::adopt(g_menu_new())),
      actions_(GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new())) {
  GActionMap* map = G_ACTION_MAP(actions_.get());
  g_action_map_add_action(map, G_ACTION(new_action("about", nullptr, G_CALLBACK(on_about), this).get()));
  g_action_map_add_action(map, G_ACTION(new_action("quit", nullptr, G_CALLBACK(on_quit), this).get()));
  g_action_map_add_action(
      map, G_ACTION(new_action("own", G_VARIANT_TYPE_STRING, G_CALLBACK(on_own), this).get()));
  (void)set_items({MenuItem::standard(MenuItemKind::about), MenuItem::standard(MenuItemKind::quit)});
}

TitleAreaMenu::~TitleAreaMenu() = default;

// The new items are built in a scratch menu first, so an early return on a bad item leaves the
// shown items and `about_` as they were.
Result<> TitleAreaMenu::set_items(const std::vector<MenuItem>& items) {
  auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());
  auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  std::optional<AboutMetadata> about;
  // Empty sections are dropped, so leading, doubled and trailing separators leave no trace:
  // separator, About, separator, separator, Quit gives two sections, one with About and one with
  // Quit.
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    section = GObjectPtr<GMenu>::adopt(g_menu_new());
  };
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItemKind::separator:
        close_section();
        break;
      case MenuItemKind::about:
        // With several About items the last one decides; if it has no metadata, show_about falls
        // back to own_about.
        about = item.about;
        g_menu_append(section.get(), about_label(app_).c_str(), "title-area.about");
        break;
      case MenuItemKind::quit:
        g_menu_append(section.get(), quit_label(app_).c_str(), "title-area.quit");
        break;
      case MenuItemKind::own: {
        if (item.id.empty()) return failure("the menu item \"" + item.label + "\" has no id");
        auto built = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(item.label.c_str(), nullptr));
        // The id travels as a separate target value, not within a detailed action name, so its
        // characters are never parsed.
        g_menu_item_set_action_and_target_value(built.get(), "title-area.own",
                                                g_variant_new_string(item.id.c_str()));
        g_menu_append_item(section.get(), built.get());
        break;
      }
      case MenuItemKind::hide:
      case MenuItemKind::hide_others:
        return failure("the title area's menu holds no hide items");
    }
  }
  close_section();
  // The model is kept, so that controls already made show the new items.
  g_menu_remove_all(model_.get());
  // Each top-level item here is a section. Its copy keeps the link to that section, so the scratch
  // menu itself can go.
  for (int index = 0; index < g_menu_model_get_n_items(G_MENU_MODEL(menu.get())); ++index) {
    auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new_from_model(G_MENU_MODEL(menu.get()), index));
    g_menu_append_item(model_.get(), item.get());
  }
  about_ = std::move(about);
  return success();
}

void TitleAreaMenu::set_status_area_shown(bool shown) {
  status_area_shown_ = shown;
  update_controls();
}

GtkWidget* TitleAreaMenu::new_control() {
  GtkWidget* button = gtk_menu_button_new();
  // A menu as the right click shows it, where a screen reader finds its items as menu items.
  gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(button), FALSE);
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(model_.get()));
  gtk_widget_insert_action_group(button, group_name, G_ACTION_GROUP(actions_.get()));
  GtkWidget* icon = gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON);
  // The button is exempted from show_all below, which then does not reach its image either, so the
  // image is shown by hand.
  gtk_widget_show(icon);
  gtk_button_set_image(GTK_BUTTON(button), icon);
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "flat");
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "image-button");
  const char* name = tr("Main menu");
  gtk_widget_set_tooltip_text(button, name);
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  // Reached with the keyboard, yet a click leaves the focus in the page.
  gtk_widget_set_can_focus(button, TRUE);
  gtk_widget_set_focus_on_click(button, FALSE);
  // A show_all on the window would otherwise reveal the button while a status area is shown.
  gtk_widget_set_no_show_all(button, TRUE);
  controls_.push_back(std::make_unique<WeakWidget>(button));
  gtk_widget_set_visible(button, !status_area_shown_);
  return button;
}

void TitleAreaMenu::popup_at_pointer(GtkWidget* anchor, const GdkEvent* press) {
  // The popped-up menu looks up its actions through the widget it is attached to, so the group
  // must be on the anchor.
  gtk_widget_insert_action_group(anchor, group_name, G_ACTION_GROUP(actions_.get()));
  GtkWidget* menu = gtk_menu_new_from_model(G_MENU_MODEL(model_.get()));
  gtk_menu_attach_to_widget(GTK_MENU(menu), anchor, nullptr);
  // The anchor keeps its last menu, with a reference of its own, until the next one replaces
  // it or the anchor goes.
  g_object_set_data_full(G_OBJECT(anchor), menu_key, g_object_ref(menu), [](gpointer shown) {
    gtk_widget_destroy(GTK_WIDGET(shown));
    g_object_unref(shown);
  });
  gtk_menu_popup_at_pointer(GTK_MENU(menu), press);
}

void TitleAreaMenu::update_controls() {
  std::erase_if(controls_, [this](const std::unique_ptr<WeakWidget>& control) {
    auto widget = control->get();
    if (widget) gtk_widget_set_visible(widget.get(), !status_area_shown_);
    return !widget;
  });
}

void TitleAreaMenu::show_about() {
  present_about_panel(app_, about_ ? *about_ : own_about(app_), about_panel_);
}

void TitleAreaMenu::on_about(GSimpleAction*, GVariant*, gpointer self) {
  static_cast<TitleAreaMenu*>(self)->show_about();
}

void TitleAreaMenu::on_quit(GSimpleAction*, GVariant*, gpointer self) {
  static_cast<TitleAreaMenu*>(self)->app_.exit(0);
}

void TitleAreaMenu::on_own(GSimpleAction*, GVariant* id, gpointer self) {
  static_cast<TitleAreaMenu*>(self)->app_.deliver_menu_event(
      MenuEvent{g_variant_get_string(id, nullptr)});
}

}  // namespace ruvo::gtk
