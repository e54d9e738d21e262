// Menus that pages build, shown by the GTK backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/gtk_parts.h"
#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"
#include "tests/gtk/main_loop_wait.h"

namespace ruvo::gtk {
namespace {

// The page asks for its menu at a point in its own coordinates: on a page zoomed to 200 % that
// point lies twice as far from the view's corner on the screen.
TEST(PageMenus, a_popup_at_a_point_of_a_zoomed_page_opens_at_that_point) {
  AppConfig config = config::compiled_config().value();
  config.identifier = "org.ruvo.tests.PageMenus.pid" + std::to_string(getpid());
  AppParts parts;
  parts.compose = add_program_parts;
  auto app = std::make_shared<GtkApp>(std::move(config), std::move(parts));
  auto started = app->start();
  ASSERT_TRUE(started) << started.error();
  auto builder = app->window_builder("main", parse_url("https://localhost:1/").value());
  builder->title("main").inner_size(400, 300);
  ASSERT_TRUE(builder->build());
  WebWindow* window = app->web_window("main");
  GtkWidget* view = GTK_WIDGET(window->native_view());
  // The origin and allocation read further down exist only once the view is on screen, and the
  // popup needs a placed view to open against.
  ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(view); }));
  webkit_web_view_set_zoom_level(window->native_view(), 2.0);

  // Hands a menu command straight to the app, with no page script involved: `page_url` names the
  // service origin although the view was pointed at localhost. The reply may come after `dispatch`
  // returns, so the loop runs until it fills `answer`. A missing answer is recorded as a failure
  // and yields null JSON.
  const auto call = [&](const std::string& command, nlohmann::json args) {
    std::optional<Answer> answer;
    app->dispatch(PageCall{.command = "plugin:menu|" + command,
                           .args = std::move(args),
                           .window_label = "main",
                           .webview_label = "main",
                           .page_url = std::string(build::SERVICE_ORIGIN) + "/dashboard",
                           .reply = Reply([&answer](Answer given) { answer = given; })});
    EXPECT_TRUE(iterate_until([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->value.dump() : command);
    return answer ? answer->value : nlohmann::json();
  };
  const nlohmann::json item = call("new", {{"kind", "normal"}, {"text", "Uno"}});
  // What each "new" call answers is the handle for the next one: the item goes into the menu's
  // list, and the menu is the popup's `rid`.
  const nlohmann::json menu = call("new", {{"kind", "menu"}, {"items", {item}}});
  call("popup", {{"rid", menu}, {"at", {{"x", 30}, {"y", 40}}}});

  GtkWidget* shown = nullptr;
  // GTK puts a popped-up menu in a top-level window of its own, so the search looks for a mapped
  // top-level whose child is a menu.
  ASSERT_TRUE(iterate_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each; each = each->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(each->data))) {
        shown = GTK_WIDGET(each->data);
      }
    }
    // Frees only the list; GTK still owns the windows, so `shown` stays usable.
    g_list_free(windows);
    return shown != nullptr;
  }));
  int view_x = 0, view_y = 0, menu_x = 0, menu_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(view), &view_x, &view_y);
  // A widget without its own GdkWindow reports its parent's, so its offset inside that window is
  // added: a parent at (100, 100) and an allocation at (0, 20) give (100, 120).
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    view_x += allocation.x;
    view_y += allocation.y;
  }
  gdk_window_get_origin(gtk_widget_get_window(shown), &menu_x, &menu_y);
  // A menu's frame may sit a few pixels off the point it is placed at.
  EXPECT_NEAR(menu_x - view_x, 60, 6);
  // Twice the requested 40; a popup that ignored the zoom would land near 40, well outside 74 to
  // 86.
  EXPECT_NEAR(menu_y - view_y, 80, 6);
}

}  // namespace
}  // namespace ruvo::gtk
