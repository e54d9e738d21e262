#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace ruvo {
namespace {

using testing::FakeApp;
using Log = std::vector<std::string>;

// A close request to the window `label` (whose hiding fails with `hide_failure`, when given)
// asks for the window to be hidden and keeps it from closing.
void expect_close_request_hides(const std::string& label, const std::string& hide_failure = {}) {
  auto app = std::make_shared<FakeApp>();
  auto& window = app->add_window(label);
  if (!hide_failure.empty()) window.failures["hide"] = hide_failure;
  WindowEvent event(WindowEventKind::close_requested);
  handle_window_event(window, event);
  EXPECT_EQ(app->log, Log{"hide"});
  EXPECT_TRUE(event.close_prevented());
}

TEST(Lifecycle, close_request_hides_the_window_and_prevents_the_close) {
  expect_close_request_hides("main");
}

TEST(Lifecycle, close_is_prevented_even_when_hiding_fails) {
  expect_close_request_hides("other", "cannot hide");
}

TEST(Lifecycle, other_window_events_are_ignored) {
  auto app = std::make_shared<FakeApp>();
  auto& window = app->add_window("main");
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

TEST(Lifecycle, reopen_makes_every_request_even_when_each_fails) {
  auto app = std::make_shared<FakeApp>();
  auto& window = app->add_window("main");
  window.failures = {{"unminimize", "a"}, {"show", "b"}, {"set_focus", "c"}};
  handle_run_event(app, RunEvent{RunEventKind::reopen, false, {}});
  EXPECT_EQ(app->log, (Log{"unminimize", "show", "set_focus"}));
}

TEST(Lifecycle, reopen_without_main_window_does_nothing) {
  auto app = std::make_shared<FakeApp>();
  app->add_window("Main");
  handle_run_event(app, RunEvent{RunEventKind::reopen, false, {}});
  EXPECT_TRUE(app->log.empty());
}

TEST(Lifecycle, other_run_events_neither_touch_windows_nor_prevent_the_exit) {
  auto app = std::make_shared<FakeApp>();
  app->add_window("main");
  for (const auto kind : {RunEventKind::ready, RunEventKind::exit_requested, RunEventKind::exit}) {
    handle_run_event(app, RunEvent{kind, false, 0});
  }
  EXPECT_TRUE(app->log.empty());
  EXPECT_TRUE(app->exit_codes().empty());
}

}  // namespace
}  // namespace ruvo
