/*
 * Runs the whole start-up hook against a fake app and reads back what it did. The fake notes
 * window steps, tray and menu steps and started tasks in one log, so the order of the hook is
 * checked by positions in that log: window, tray icon, menu bar, then the update task. Failures
 * are planted in the fake before setup_app runs, and the hook has to hand back their text and stop
 * there. The last test needs no app: it pins the list of shell services and their settings.
 */
#include "app/setup_app.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/run.h"
#include "tests/support/fake_app.h"

namespace ruvo {
namespace {

using testing::FakeApp;

// Tasks share the log with the other steps, so they are counted by their entry "task".
long tasks_started(const FakeApp& app) { return std::ranges::count(app.log, "task"); }

TEST(SetupApp, creates_the_window_and_succeeds) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_app(*app));
  EXPECT_NE(app->get_window("main"), nullptr);
  app->join_tasks();
}

TEST(SetupApp, starts_one_task_the_update_task_after_every_other_step) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_app(*app));
  ASSERT_FALSE(app->log.empty());
  EXPECT_EQ(app->log.front(), "builder main");
  EXPECT_EQ(app->log.back(), "task");
  EXPECT_EQ(tasks_started(*app), 1);
  app->join_tasks();
}

TEST(SetupApp, a_failing_window_step_is_the_hooks_error_unchanged_and_no_task_starts) {
  struct Case {
    std::string failing_step;  // "build" fails the build itself
    std::string error;
  };
  const Case cases[] = {
      {"build", "no webview for you"},
      {"overlay on", "cannot draw the overlay"},
      {"inset 12,16", "cannot inset the buttons"},
      {"show", "cannot show"},
  };
  for (const Case& test : cases) {
    auto app = std::make_shared<FakeApp>();
    // A build failure has its own field in the fake. The other failures are keyed by the text the
    // step leaves in the log, such as "inset 12,16", so the same string also serves for the check
    // of the last entry.
    if (test.failing_step == "build") app->build_failure = test.error;
    else app->window_failures[test.failing_step] = test.error;
    const auto result = setup_app(*app);
    ASSERT_FALSE(result) << test.failing_step;
    EXPECT_EQ(result.error(), test.error);
    // With "overlay on" failing, for example, neither the inset nor the show step may follow it in
    // the log.
    EXPECT_EQ(app->log.back(), test.failing_step);
    EXPECT_EQ(tasks_started(*app), 0) << test.failing_step;
  }
}

TEST(SetupApp, the_windows_requests_for_a_new_window_go_to_the_browser) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_app(*app));
  ASSERT_TRUE(app->built->on_new_window);
  app->built->on_new_window("https://example.org/page");
  app->built->on_new_window("mailto:abogado@example.org");
  app->built->on_new_window("javascript:alert(1)");
  app->built->on_new_window("file:///etc/passwd");
  // The web and mail addresses reach the browser in the order requested; the javascript and file
  // ones are dropped.
  EXPECT_EQ(app->opened(),
            (std::vector<std::string>{"https://example.org/page", "mailto:abogado@example.org"}));
  EXPECT_EQ(app->windows.size(), 1u);
  app->join_tasks();
}

TEST(SetupApp, builds_the_window_then_the_tray_icon_then_the_menu_bar) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_app(*app));
  // A step that is missing from the log gets the position log.size(). The last of the three
  // comparisons therefore proves that set_menu ran, and through it the other two prove the same of
  // add_tray_icon and build.
  const auto position = [&](const std::string& step) {
    return std::find(app->log.begin(), app->log.end(), step) - app->log.begin();
  };
  EXPECT_LT(position("build"), position("add_tray_icon"));
  EXPECT_LT(position("add_tray_icon"), position("set_menu"));
  EXPECT_LT(position("set_menu"), static_cast<long>(app->log.size()));
  app->join_tasks();
}

TEST(SetupApp, a_failing_tray_step_is_the_hooks_error_and_no_menu_bar_is_built) {
  const auto app = testing::run_with_failing_hook(&FakeApp::tray_failure,
                                                  "cannot export the status-area icon", setup_app);
  EXPECT_FALSE(app->menu_bar);
}

TEST(ShellServices, six_services_in_order_with_their_settings) {
  const auto services = shell_services();
  ASSERT_EQ(services.size(), 6u);
  const std::vector<std::string> names = {"titlebar-overlay", "window-state", "opener",
                                          "updater",          "process",      "autostart"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(services[i].name, names[i]);

  EXPECT_EQ(services[0].settings, nlohmann::json::object());
  EXPECT_EQ(services[1].settings["state_flags"],
            nlohmann::json({"size", "position", "maximized", "visible", "decorations",
                            "fullscreen"}));
  EXPECT_EQ(services[1].settings["skip_initial_state"], nlohmann::json::array());
  EXPECT_EQ(services[1].settings["denylist"], nlohmann::json::array());
  EXPECT_EQ(services[2].settings, nlohmann::json({{"open_links_on_click", true}}));
  EXPECT_EQ(services[3].settings, nlohmann::json::object());
  EXPECT_EQ(services[4].settings, nlohmann::json::object());
  EXPECT_EQ(services[5].settings,
            nlohmann::json({{"launcher", "launch_agent"}, {"args", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace ruvo
