/*
 * Turns a MenuBar into GMenu models and actions on the GtkApplication. `install` builds the
 * submenus and the actions of their items first, then sets the first submenu as the application
 * menu and the rest as the menu bar. Choosing an item activates its action, whose callback reaches
 * the AppMenu or an OwnItem through a raw data pointer. The AppMenu must therefore be kept while
 * its menus are in use, and be destroyed before the GtkApp it refers to.
 */
#include "platform/gtk/native_menus/app_menu.h"

#include <algorithm>
#include <cctype>

#include "base/translation.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/native_menus/about_panel.h"

namespace ruvo::gtk {
namespace {

// Hide and Hide Others have no shortcut here: Ctrl+H belongs to the page, whose editors use it
// (find and replace), and a shortcut would take it from them while the person types.
constexpr const char* quit_accelerator = "<Primary>q";

void set_accelerator(GtkApplication* application, const std::string& action,
                     const std::string& accelerator) {
  const char* accelerators[] = {accelerator.c_str(), nullptr};
  gtk_application_set_accels_for_action(application, action.c_str(), accelerators);
}

GObjectPtr<GMenuItem> standard_item(const std::string& label, const char* action,
                                    const char* accelerator, bool enabled) {
  // An item without an action is shown insensitive.
  auto item = GObjectPtr<GMenuItem>::adopt(
      g_menu_item_new(label.c_str(), enabled ? action : nullptr));
  if (accelerator) g_menu_item_set_attribute(item.get(), "accel", "s", accelerator);
  return item;
}

// The name that labels the standard items. GLib's application name is left alone: GDK would
// give it as the title to every untitled window, pop-ups and tooltips included.
const std::string& application_name(const GtkApp& app) { return app.config().product_name; }

}  // namespace

// The standard items speak the desktop's language, as the desktop's own programs do.
std::string about_label(const GtkApp& app) { return tr("About %s", application_name(app)); }

std::string quit_label(const GtkApp& app) { return tr("Quit %s", application_name(app)); }

// Splits off the key, translates each modifier, then lets GTK judge the result. For "Primary++"
// the key is "plus" and the rest "Primary"; a lone "F5" leaves the rest empty and comes back
// unchanged; "+" alone has an empty key and is refused after parsing.
Result<std::string> gtk_accelerator(const std::string& accelerator) {
  // The last part is the key; "Primary++" names the plus key itself.
  std::string rest = accelerator;
  std::string key;
  if (rest.size() >= 2 && rest.ends_with("++")) {
    key = "plus";
    rest.resize(rest.size() - 2);
  } else {
    const std::size_t last = rest.rfind('+');
    key = last == std::string::npos ? rest : rest.substr(last + 1);
    rest = last == std::string::npos ? "" : rest.substr(0, last);
  }
  // Only a single character is lowered, since key names such as "Delete" are case-sensitive.
  if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));

  std::string text;
  std::size_t start = 0;
  // Takes one part up to the next plus or the end. With "Primary+Alt" the parts start at 0 and 8,
  // and the next start, 12, lies past the size of 11. A start equal to the size still runs, so
  // "Primary++H" yields an empty second part and fails as an unknown modifier.
  while (!rest.empty() && start <= rest.size()) {
    const std::size_t plus = std::min(rest.find('+', start), rest.size());
    const std::string part = rest.substr(start, plus - start);
    if (part == "Primary" || part == "CmdOrCtrl") text += "<Primary>";
    else if (part == "Ctrl" || part == "Control") text += "<Control>";
    else if (part == "Alt" || part == "Option") text += "<Alt>";
    else if (part == "Shift") text += "<Shift>";
    else if (part == "Super") text += "<Super>";
    else return failure("unknown modifier \"" + part + "\" in the shortcut \"" + accelerator + "\"");
    start = plus + 1;
  }
  text += key;
  guint parsed_key = 0;
  GdkModifierType modifiers{};
  // Parsed only as a check: GTK gives key 0 for text it cannot read, and `text` itself is
  // returned.
  gtk_accelerator_parse(text.c_str(), &parsed_key, &modifiers);
  if (parsed_key == 0) return failure("the shortcut \"" + accelerator + "\" names no key");
  return text;
}

Result<std::unique_ptr<AppMenu>> AppMenu::install(GtkApp& app, MenuBar menu,
                                                  OwnItemHandler on_own_item) {
  if (menu.submenus.empty()) return failure("the menu bar has no submenu");
  // The object is on the heap before any action is added, since callbacks keep its address while
  // the unique_ptr moves out to the caller.
  std::unique_ptr<AppMenu> installed(new AppMenu(app, std::move(on_own_item)));
  std::vector<GObjectPtr<GMenu>> submenus;
  for (const Submenu& submenu : menu.submenus) {
    // A failure here returns before the application's menu models are touched, and destroying
    // `installed` takes back the actions added so far.
    RUVO_TRY_VALUE(built, installed->build_submenu(submenu));
    submenus.push_back(std::move(built));
  }

  GtkApplication* application = app.application();
  if (!g_action_map_lookup_action(G_ACTION_MAP(application), "quit")) {
    installed->add_action("quit", on_quit, installed.get());
  }
  // The first submenu is the application menu; any others make the menu bar.
  gtk_application_set_app_menu(application, G_MENU_MODEL(submenus.front().get()));
  auto menubar = GObjectPtr<GMenu>::adopt(g_menu_new());
  for (std::size_t i = 1; i < submenus.size(); ++i) {
    g_menu_append_submenu(menubar.get(), menu.submenus[i].title.c_str(),
                          G_MENU_MODEL(submenus[i].get()));
  }
  // A null model clears a menu bar set earlier. One submenu leaves nothing for the bar; three put
  // indexes 1 and 2 in it.
  gtk_application_set_menubar(application, submenus.size() > 1 ? G_MENU_MODEL(menubar.get())
                                                                : nullptr);

  // The page fills the window: menus never take a bar inside it.
  installed->window_added_handler_ =
      g_signal_connect(application, "window-added", G_CALLBACK(on_window_added), nullptr);
  // The signal tells only of windows added from now on, so those already there are handled here.
  for (GList* window = gtk_application_get_windows(application); window; window = window->next) {
    on_window_added(application, GTK_WINDOW(window->data), nullptr);
  }
  return installed;
}

// Callbacks hold raw pointers into this object, so its actions must not stay in the application
// after it. The handler id is still 0 when `install` failed before connecting.
AppMenu::~AppMenu() {
  GtkApplication* application = app_.application();
  if (window_added_handler_ != 0) g_signal_handler_disconnect(application, window_added_handler_);
  // A menu installed after this one has put in actions of its own under the same names.
  for (const auto& action : actions_) {
    const char* name = g_action_get_name(G_ACTION(action.get()));
    // Compared by identity, not by name: with two About items in one menu the second action
    // replaced the first, so only the second is removed.
    if (g_action_map_lookup_action(G_ACTION_MAP(application), name) == G_ACTION(action.get())) {
      g_action_map_remove_action(G_ACTION_MAP(application), name);
    }
  }
}

Result<GObjectPtr<GMenu>> AppMenu::build_submenu(const Submenu& submenu) {
  auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());
  // Separators split the items into sections, as GMenu draws them.
  auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  // Empty sections are dropped, so A, separator, separator, B gives just the sections A and B. The
  // menu keeps its own reference to an appended section, so `section` can start afresh.
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    section = GObjectPtr<GMenu>::adopt(g_menu_new());
  };
  for (const MenuItem& item : submenu.items) {
    if (item.kind == MenuItemKind::separator) {
      close_section();
      continue;
    }
    RUVO_TRY_VALUE(built, build_item(item, submenu.enabled));
    g_menu_append_item(section.get(), built.get());
  }
  close_section();
  return menu;
}

// `enabled` is the submenu's flag. When it is off, a standard item loses its action name, while an
// own item keeps the name of an action that is itself disabled.
Result<GObjectPtr<GMenuItem>> AppMenu::build_item(const MenuItem& item, bool enabled) {
  GtkApplication* application = app_.application();
  const std::string name = application_name(app_);
  switch (item.kind) {
    case MenuItemKind::about:
      // Set before the action exists, so `show_about` can dereference it without a check. Of
      // several About items, the last one's metadata is shown.
      about_ = item.about.value_or(AboutMetadata{});
      add_action("about", on_about, this);
      return standard_item(about_label(app_), "app.about", nullptr, enabled);
    case MenuItemKind::hide:
      add_action("hide", on_hide, this);
      return standard_item(tr("Hide %s", name), "app.hide", nullptr, enabled);
    case MenuItemKind::hide_others:
      // There is no hiding of other applications' windows here.
      add_action("hide-others", on_nothing, nullptr);
      return standard_item(tr("Hide Others"), "app.hide-others", nullptr, enabled);
    case MenuItemKind::quit:
      set_accelerator(application, "app.quit", quit_accelerator);
      return standard_item(quit_label(app_), "app.quit", quit_accelerator, enabled);
    case MenuItemKind::own: {
      if (item.id.empty()) return failure("the menu item \"" + item.label + "\" has no id");
      std::optional<std::string> accelerator;
      if (item.accelerator) {
        RUVO_TRY_VALUE(converted, gtk_accelerator(*item.accelerator));
        accelerator = std::move(converted);
      }
      // Held by pointer, so the address given to the callback survives growth of the vector.
      own_items_.push_back(std::make_unique<OwnItem>(OwnItem{this, item.id}));
      // GLib allows only letters, digits, dashes and dots in an action name, which an id need not
      // keep to. The count after the push does, and is unique within this menu: the first item is
      // "menu-item-1".
      const std::string action = "menu-item-" + std::to_string(own_items_.size());
      add_action(action, [](GSimpleAction*, GVariant*, gpointer data) {
        auto* own = static_cast<OwnItem*>(data);
        if (own->menu->on_own_item_) own->menu->on_own_item_(own->id);
        else own->menu->app_.deliver_menu_event(MenuEvent{own->id});
      }, own_items_.back().get(), item.enabled && enabled);
      if (accelerator) set_accelerator(application, "app." + action, *accelerator);
      auto built = GObjectPtr<GMenuItem>::adopt(
          g_menu_item_new(item.label.c_str(), ("app." + action).c_str()));
      if (accelerator) g_menu_item_set_attribute(built.get(), "accel", "s", accelerator->c_str());
      return built;
    }
    case MenuItemKind::separator:
      break;
  }
  return failure("a separator is not an item");
}

// Adding an action drops the one the application had under that name. The reference kept in
// `actions_` lets the destructor tell its own action from a successor. `data` must last as long as
// the action can be activated.
void AppMenu::add_action(const std::string& name,
                         void (*on_activate)(GSimpleAction*, GVariant*, gpointer), gpointer data,
                         bool enabled) {
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
  g_simple_action_set_enabled(action.get(), enabled);
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_activate), data);
  g_action_map_add_action(G_ACTION_MAP(app_.application()), G_ACTION(action.get()));
  actions_.push_back(std::move(action));
}

void AppMenu::on_about(GSimpleAction*, GVariant*, gpointer self) {
  static_cast<AppMenu*>(self)->show_about();
}

void AppMenu::on_hide(GSimpleAction*, GVariant*, gpointer self) {
  static_cast<AppMenu*>(self)->hide_windows();
}

void AppMenu::on_nothing(GSimpleAction*, GVariant*, gpointer) {}

void AppMenu::on_quit(GSimpleAction*, GVariant*, gpointer self) {
  static_cast<AppMenu*>(self)->app_.exit(0);
}

// Other windows, such as the About dialog that `present_about_panel` adds to the application, have
// no such menu bar to switch off.
void AppMenu::on_window_added(GtkApplication*, GtkWindow* window, gpointer) {
  if (GTK_IS_APPLICATION_WINDOW(window)) {
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  }
}

// Hiding can run handlers that change the application's own list, so a copy is walked; freeing it
// frees the list nodes, not the windows.
void AppMenu::hide_windows() {
  GList* windows = g_list_copy(gtk_application_get_windows(app_.application()));
  for (GList* window = windows; window; window = window->next) {
    gtk_widget_hide(GTK_WIDGET(window->data));
  }
  g_list_free(windows);
}

void AppMenu::show_about() { present_about_panel(app_, *about_, about_dialog_); }

}  // namespace ruvo::gtk
