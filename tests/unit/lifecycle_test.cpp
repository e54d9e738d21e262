/*
 * Feeds window events and run events to the two lifecycle handlers and reads from the log of a
 * FakeApp which window requests they made, and in what order. A text placed in a window's failures
 * makes the request of that name fail, yet the request is still logged, so the tests can tell a
 * failed step from a skipped one. Tests that expect requests build a new app for each case,
 * because the log only grows.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include "tests/support/fake_app.h"

namespace ruvo {
namespace {

using testing::FakeApp;
using Log = std::vector<std::string>;

// A close request hides the window while the desktop shows status-area icons, and minimises it
// while it shows none; the close is prevented either way, also when the request fails.
TEST(Lifecycle, close_request_hides_or_minimises_the_window_and_prevents_the_close) {
  struct Case {
    std::string label;
    bool status_area;
    std::string failing_step;  // fails with a text, when given
    // The single request expected in the log. When hiding fails there is no second try by
    // minimising: the row with a failing "hide" expects just "hide".
    std::string expected;
  };
  // The window labelled "other" shows that the rule is not limited to the main window.
  const std::vector<Case> cases = {
      {"main", true, "", "hide"},
      {"other", true, "hide", "hide"},
      {"main", false, "", "minimize"},
      {"main", false, "minimize", "minimize"},
  };
  for (const Case& c : cases) {
    auto app = std::make_shared<FakeApp>();
    app->status_area = c.status_area;
    auto& window = app->add_window(c.label);
    if (!c.failing_step.empty()) window.failures[c.failing_step] = "cannot";
    WindowEvent event(WindowEventKind::close_requested);
    handle_window_event(window, event);
    EXPECT_EQ(app->log, Log{c.expected}) << c.label << " " << c.status_area;
    EXPECT_TRUE(event.close_prevented()) << c.label << " " << c.status_area;
  }
}

TEST(Lifecycle, other_window_events_are_ignored) {
  auto app = std::make_shared<FakeApp>();
  auto& window = app->add_window("main");
  // One app receives all the kinds, so the check after the loop catches a request made for any of
  // them.
  for (const auto kind : {WindowEventKind::destroyed, WindowEventKind::focused,
                          WindowEventKind::unfocused, WindowEventKind::resized,
                          WindowEventKind::moved}) {
    WindowEvent event(kind);
    handle_window_event(window, event);
    EXPECT_FALSE(event.close_prevented());
  }
  EXPECT_TRUE(app->log.empty());
}

TEST(Lifecycle, reopen_unminimizes_shows_and_focuses_main_whatever_the_visibility_flag) {
  for (const bool visible : {false, true}) {
    auto app = std::make_shared<FakeApp>();
    app->add_window("main");
    handle_run_event(app, RunEvent{RunEventKind::reopen, visible, {}});
    EXPECT_EQ(app->log, (Log{"unminimize", "show", "set_focus"})) << visible;
  }
}

// The log is the same as when all goes well: a failure to unminimise must not keep the window from
// being shown and focused.
TEST(Lifecycle, reopen_makes_every_request_even_when_each_fails) {
  auto app = std::make_shared<FakeApp>();
  auto& window = app->add_window("main");
  window.failures = {{"unminimize", "a"}, {"show", "b"}, {"set_focus", "c"}};
  handle_run_event(app, RunEvent{RunEventKind::reopen, false, {}});
  EXPECT_EQ(app->log, (Log{"unminimize", "show", "set_focus"}));
}

TEST(Lifecycle, reopen_without_main_window_does_nothing) {
  auto app = std::make_shared<FakeApp>();
  // The label differs from "main" only in its capital letter, so the lookup has to respect case.
  app->add_window("Main");
  handle_run_event(app, RunEvent{RunEventKind::reopen, false, {}});
  EXPECT_TRUE(app->log.empty());
}

TEST(Lifecycle, other_run_events_neither_touch_windows_nor_prevent_the_exit) {
  auto app = std::make_shared<FakeApp>();
  app->add_window("main");
  // As with the window events, one app takes all three in turn and is checked once at the end.
  for (const auto kind : {RunEventKind::ready, RunEventKind::exit_requested, RunEventKind::exit}) {
    handle_run_event(app, RunEvent{kind, false, 0});
  }
  EXPECT_TRUE(app->log.empty());
  EXPECT_TRUE(app->exit_codes().empty());
}

}  // namespace
}  // namespace ruvo
