/*
 * Checks how the main window is built and prepared, against a fake app that logs the steps and
 * keeps the settings it was built from. The normal run is builder, build, title bar overlay,
 * button inset, show; the failure tests cut this sequence short at each step from build on. The
 * remaining tests read the kept settings: page scripts, the navigation callback and the handler
 * for new windows, which the caller passes in.
 */
#include "window/setup_window.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "tests/support/fake_app.h"
#include "window/navigation.h"
#include "window/page/page_scripts.h"

namespace ruvo {
namespace {

using testing::FakeApp;
using Log = std::vector<std::string>;

// For tests in which no page asks for a window, since setup_window takes a handler as its second
// argument.
const NewWindowHandler no_new_windows = [](const std::string&) {};

TEST(SetupWindow, builds_main_hidden_then_applies_the_title_bar_and_shows_it) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_window(*app, no_new_windows));
  EXPECT_EQ(app->log,
            (Log{"builder main", "build", "overlay on", "inset 12,16", "show"}));
  ASSERT_TRUE(app->built);
  const auto& settings = *app->built;
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.url.text, build::START_URL);
  EXPECT_EQ(settings.title, "Ruvo");
  EXPECT_EQ(settings.width, 1280);
  EXPECT_EQ(settings.height, 800);
  // Built hidden and shown as the last step, so the window doesn't appear before its title bar is
  // in place.
  EXPECT_EQ(settings.visible, false);
  EXPECT_EQ(settings.decorations, true);
  EXPECT_TRUE(settings.center);
}

TEST(SetupWindow, registers_the_three_page_scripts_in_order_for_the_main_frame_only) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_window(*app, no_new_windows));
  // The scripts are compared as a list, so their order counts as well as their text. The flag
  // beside each one limits it to the main frame.
  const std::vector<WindowSettings::Script> expected = {
      {std::string(page_scripts::outside_link()), true},
      {std::string(page_scripts::offline_screen()), true},
      {std::string(page_scripts::title_strip()), true},
  };
  EXPECT_EQ(app->built->scripts, expected);
}

TEST(SetupWindow, every_navigation_is_decided_by_the_navigation_rule) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_window(*app, no_new_windows));
  ASSERT_TRUE(app->built->on_navigation);
  for (const std::string& url :
       {std::string(build::START_URL), std::string("https://example.org/"),
        std::string("http://localhost:8080/"), std::string("about:blank"),
        std::string("data:text/html,x"), std::string(build::SERVICE_ORIGIN) + "/a?b#c"}) {
    // The expected value comes from is_navigation_allowed itself. This test therefore proves that
    // the window uses the rule for each of these addresses, and not which addresses the rule lets
    // through.
    EXPECT_EQ(app->built->on_navigation(url), is_navigation_allowed(url)) << url;
  }
}

TEST(SetupWindow, a_request_for_a_new_window_goes_to_the_given_handler_only) {
  auto app = std::make_shared<FakeApp>();
  std::vector<std::string> requested;
  ASSERT_TRUE(setup_window(*app, [&](const std::string& url) { requested.push_back(url); }));
  ASSERT_TRUE(app->built->on_new_window);
  app->built->on_new_window("https://example.org/page");
  app->built->on_new_window("javascript:alert(1)");
  // Even the javascript address arrives unchanged: setup_window passes requests on without
  // filtering, and the choice of what to open belongs to the handler it was given.
  EXPECT_EQ(requested,
            (std::vector<std::string>{"https://example.org/page", "javascript:alert(1)"}));
  EXPECT_TRUE(app->opened().empty());
  EXPECT_EQ(app->windows.size(), 1u);
}

TEST(SetupWindow, the_first_failing_step_returns_its_error_and_later_steps_do_not_run) {
  struct Case {
    std::string failing;
    Log log;
  };
  // Each log ends with the failing step itself, since the fake notes a step before it reports the
  // failure. When "overlay on" fails, the inset and show entries are absent.
  const Case cases[] = {
      {"overlay on", {"builder main", "build", "overlay on"}},
      {"inset 12,16", {"builder main", "build", "overlay on", "inset 12,16"}},
      {"show", {"builder main", "build", "overlay on", "inset 12,16", "show"}},
  };
  for (const Case& test : cases) {
    auto app = std::make_shared<FakeApp>();
    app->window_failures[test.failing] = "failed: " + test.failing;
    const auto result = setup_window(*app, no_new_windows);
    ASSERT_FALSE(result) << test.failing;
    EXPECT_EQ(result.error(), "failed: " + test.failing);
    EXPECT_EQ(app->log, test.log);
  }
}

TEST(SetupWindow, a_build_error_is_returned_unchanged) {
  auto app = std::make_shared<FakeApp>();
  app->build_failure = "no webview for you";
  const auto result = setup_window(*app, no_new_windows);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no webview for you");
  // The title bar steps need a built window, so the log stops at "build".
  EXPECT_EQ(app->log, (Log{"builder main", "build"}));
}

}  // namespace
}  // namespace ruvo
