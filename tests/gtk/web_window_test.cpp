// A window of the GTK backend from build to its end: closed by its button (the close either
// prevented or not), or still open when the application goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/gtk_parts.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"
#include "services/title_bar_overlay/title_bar_overlay.h"
#include "tests/gtk/main_loop_wait.h"
#include "tests/support/test_files.h"

namespace ruvo::gtk {
namespace {

struct Delivered {
  std::string label;
  WindowEventKind kind;
  bool operator==(const Delivered&) const = default;
};

GtkWindow* find_native(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    const char* window_title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (window_title && title == window_title) found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

// The windows keep website data and choices in the XDG folders: the test's own, set before
// GLib first reads them, never the home folder of whoever runs the tests.
void use_private_folders() {
  static const bool done = [] {
    gchar* root = g_dir_make_tmp("ruvo-web-window-test-XXXXXX", nullptr);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      gchar* folder = g_build_filename(root, name, nullptr);
      g_setenv(name, folder, TRUE);
      g_free(folder);
    }
    g_free(root);
    return true;
  }();
  (void)done;
}

void wait_for_load(WebKitWebView* view) {
  bool ended = false;
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer ended) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(ended) = true;
      }),
      &ended);
  while (!ended) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(view, handler);
}

// Runs `script` in the page's main world and gives its value as JSON ("" for none).
std::string evaluate(WebKitWebView* view, const char* script) {
  struct Answer {
    bool done = false;
    std::string json;
  } answer;
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, nullptr)) {
          if (gchar* json = jsc_value_to_json(value, 0)) {
            answer->json = json;
            g_free(json);
          }
          g_object_unref(value);
        }
        answer->done = true;
      },
      &answer);
  while (!answer.done) g_main_context_iteration(nullptr, TRUE);
  return answer.json;
}

class WebWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_private_folders();
    AppConfig config;
    // Its own name on the bus: another test process claiming the same one would hand over.
    config.identifier = "org.ruvo.tests.WebWindow.pid" + std::to_string(getpid());
    AppParts parts;
    parts.compose = add_program_parts;
    parts.services.push_back({.name = service_names::title_bar_overlay});
    parts.on_window_event = [this](Window& window, WindowEvent& event) {
      delivered.push_back({window.label(), event.kind()});
      if (event.kind() == WindowEventKind::close_requested && prevent_close) {
        event.prevent_close();
      }
    };
    app = std::make_shared<GtkApp>(std::move(config), std::move(parts));
    auto started = app->start();
    ASSERT_TRUE(started) << started.error();
  }

  // The window's title is its label, so that the test finds its native window.
  WebWindow& build(const std::string& label, const std::string& url = "https://localhost:1/") {
    auto builder = app->window_builder(label, parse_url(url).value());
    builder->title(label).inner_size(400, 300);
    auto built = builder->build();
    EXPECT_TRUE(built) << (built ? "" : built.error());
    return *static_cast<WebWindow*>(built.value());
  }

  // Clicks the close button, as the window manager asks for it, and waits for the request.
  void close(const std::string& label) {
    gtk_window_close(find_native(label));
    const Delivered request{label, WindowEventKind::close_requested};
    while (std::find(delivered.begin(), delivered.end(), request) == delivered.end()) {
      g_main_context_iteration(nullptr, TRUE);
    }
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  std::shared_ptr<GtkApp> app;
  std::vector<Delivered> delivered;
  bool prevent_close = false;
};

TEST_F(WebWindowTest, a_window_closed_by_its_button_is_destroyed_once_and_refuses_later_calls) {
  WebWindow& window = build("second");
  ASSERT_TRUE(set_title_bar_overlay(window, true));
  close("second");

  EXPECT_EQ(delivered, (std::vector<Delivered>{{"second", WindowEventKind::close_requested},
                                               {"second", WindowEventKind::destroyed}}));
  EXPECT_EQ(find_native("second"), nullptr);
  EXPECT_FALSE(window.is_visible());
  const std::vector<std::pair<const char*, std::function<Result<>()>>> calls = {
      {"show", [&] { return window.show(); }},
      {"hide", [&] { return window.hide(); }},
      {"unminimize", [&] { return window.unminimize(); }},
      {"set_focus", [&] { return window.set_focus(); }},
      {"title-bar overlay off", [&] { return set_title_bar_overlay(window, false); }},
      {"traffic-light inset", [&] { return set_traffic_light_inset(window, 12, 12); }},
  };
  for (const auto& [name, call] : calls) {
    const Result<> result = call();
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), "window second was destroyed") << name;
  }
  // Events for a window that is gone go nowhere.
  window.run_in_bridge_world("1");
}

TEST_F(WebWindowTest, a_prevented_close_keeps_the_window_and_its_parts) {
  prevent_close = true;
  WebWindow& window = build("kept");
  close("kept");

  EXPECT_EQ(delivered, (std::vector<Delivered>{{"kept", WindowEventKind::close_requested}}));
  EXPECT_NE(find_native("kept"), nullptr);
  EXPECT_TRUE(window.is_visible());
  EXPECT_TRUE(set_title_bar_overlay(window, true));
  EXPECT_TRUE(set_traffic_light_inset(window, 12, 12));
  EXPECT_TRUE(window.hide());
  EXPECT_FALSE(window.is_visible());
}

TEST_F(WebWindowTest, windows_still_open_are_destroyed_with_the_application) {
  build("first");
  build("second");
  ASSERT_NE(find_native("first"), nullptr);
  ASSERT_NE(find_native("second"), nullptr);

  app.reset();

  // GTK holds a top-level until it is destroyed: dropping a reference would leave it open.
  EXPECT_EQ(find_native("first"), nullptr);
  EXPECT_EQ(find_native("second"), nullptr);
  EXPECT_TRUE(delivered.empty());
}

// The first load starts with the build; the overlay, switched on right after it as the main
// window's set-up does, still reaches the first document, and every later one.
TEST_F(WebWindowTest, an_overlay_switched_on_right_after_the_build_reaches_the_first_document) {
  test::TempDir folder;
  test::write_file(folder.path() / "page.html", "<!doctype html><title>t</title><p>page</p>");
  WebWindow& window = build("overlaid", "file://" + (folder.path() / "page.html").string());
  ASSERT_TRUE(set_title_bar_overlay(window, true));
  WebKitWebView* view = window.native_view();
  const char* count = "document.querySelectorAll('[data-ruvo-titlebar-overlay]').length";

  wait_for_load(view);
  EXPECT_EQ(evaluate(view, count), "1");
  webkit_web_view_reload(view);
  wait_for_load(view);
  EXPECT_EQ(evaluate(view, count), "1");
}

// The dictionaries cost memory and main-thread time that only typing needs.
TEST_F(WebWindowTest, spell_checking_starts_with_the_first_key_press_in_the_view) {
  WebWindow& window = build("typed-in");
  WebKitWebView* view = window.native_view();
  WebKitWebContext* context = webkit_web_view_get_context(view);
  // The first load (refused: nothing listens on port 1) ends without a dictionary loaded.
  wait_for_load(view);
  EXPECT_FALSE(webkit_web_context_get_spell_checking_enabled(context));

  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.keyval = GDK_KEY_a;
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "key-press-event", key, &handled);
  gdk_event_free(key);

  ASSERT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
  std::vector<std::string> languages;
  for (const gchar* const* language = webkit_web_context_get_spell_checking_languages(context);
       language && *language; ++language) {
    languages.emplace_back(*language);
  }
  EXPECT_EQ(languages, (std::vector<std::string>{"es_ES", "en_US"}));
}

// A part's bar takes its room from the view rather than covering the page's last lines.
TEST_F(WebWindowTest, a_bar_packed_below_the_view_sits_under_it_and_takes_its_room) {
  constexpr int bar_height = 40;
  GtkWidget* bar = nullptr;
  app->window_hooks().view_parts.push_back(
      [&bar](const ViewSite& site) -> std::unique_ptr<WindowPart> {
        bar = gtk_drawing_area_new();
        gtk_widget_set_size_request(bar, -1, bar_height);
        gtk_widget_show(bar);
        gtk_box_pack_start(site.bars_below, bar, FALSE, FALSE, 0);
        return nullptr;
      });
  WebWindow& window = build("with-bar");
  GtkWidget* view = GTK_WIDGET(window.native_view());
  ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_allocated_height(bar) == bar_height; }));

  int bar_top = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(bar, view, 0, 0, nullptr, &bar_top));
  const int view_height = gtk_widget_get_allocated_height(view);
  EXPECT_EQ(bar_top, view_height);
  EXPECT_EQ(gtk_widget_get_allocated_width(bar), gtk_widget_get_allocated_width(view));
  EXPECT_EQ(view_height + bar_height,
            gtk_widget_get_allocated_height(gtk_widget_get_parent(view)));
}

TEST_F(WebWindowTest, a_window_destroyed_right_after_its_build_lets_go_of_its_view) {
  WebWindow& window = build("short-lived");
  gtk_widget_destroy(GTK_WIDGET(find_native("short-lived")));
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(window.native_view(), nullptr);
}

}  // namespace
}  // namespace ruvo::gtk
