/*
 * Checks the status-area icon from its set-up to the actions it sets off. The first tests read the
 * settings that setup_tray leaves in the fake app, and those it offers to the title area. The next
 * ones call handle_tray_menu and handle_tray_event directly and compare the app's log, exit codes
 * and number of update checks. The last test joins both halves by sending events through the
 * handlers stored in the icon's settings. Update checks run as tasks, so a test has to join them
 * before it reads the final counts.
 */
#include "shell_menus/setup_tray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "base/translation.h"
#include "shell_menus/update_check_answer.h"
#include "tests/support/fake_app.h"

namespace ruvo {
namespace {

using testing::FakeApp;
using Log = std::vector<std::string>;

// The log entries, in order, of bringing the window "main" to the front. The menu entry "open" and
// a left click share this sequence.
const Log brought_forward = {"unminimize", "show", "set_focus"};

TEST(SetupTray, icon_with_the_largest_icon_and_its_theme_name_and_the_four_entries_in_order) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_tray(*app));
  ASSERT_TRUE(app->tray);
  const TrayIconSettings& settings = app->tray->settings;

  struct Entry {
    MenuItemKind kind;
    std::string id;
    std::string label;
  };
  const std::vector<Entry> expected = {
      {MenuItemKind::own, "open", "Abrir Ruvo"},
      {MenuItemKind::separator, "", ""},
      {MenuItemKind::own, "check_updates", "Buscar actualizaciones"},
      {MenuItemKind::own, "quit", "Salir de Ruvo"},
  };
  // Guards the loop below, which indexes both lists with the same i.
  ASSERT_EQ(settings.menu.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(settings.menu[i].kind, expected[i].kind) << i;
    EXPECT_EQ(settings.menu[i].id, expected[i].id) << i;
    EXPECT_EQ(settings.menu[i].label, expected[i].label) << i;
    EXPECT_TRUE(settings.menu[i].enabled) << i;
    EXPECT_FALSE(settings.menu[i].accelerator) << i;
  }

  // The largest picture of the icon, which the status area scales down to each size it draws.
  const WindowIcon& icon = *app->config().largest_icon;
  EXPECT_EQ(settings.icon.width, 256u);
  EXPECT_EQ(settings.icon.height, 256u);
  // The form of std::equal with both ends compares the lengths as well, so a picture cut short
  // would fail.
  EXPECT_TRUE(std::equal(settings.icon.rgba.begin(), settings.icon.rgba.end(), icon.rgba.begin(),
                         icon.rgba.end()));
  EXPECT_EQ(settings.icon_name, app->config().identifier);
  EXPECT_TRUE(settings.icon_is_template);
  EXPECT_FALSE(settings.menu_on_left_click);
  EXPECT_FALSE(settings.id);
  EXPECT_FALSE(settings.tooltip);
  EXPECT_FALSE(settings.title);
}

TEST(SetupTray, the_title_area_offers_about_the_same_check_and_quit) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_tray(*app));
  ASSERT_TRUE(app->title_area_items);
  const std::vector<MenuItem>& items = *app->title_area_items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].kind, MenuItemKind::about);
  // Both optionals are tested in one assertion, because the next line dereferences them.
  ASSERT_TRUE(items[0].about && items[0].about->version);
  EXPECT_EQ(*items[0].about->version, app->config().package.version.to_string());
  // The tray's own item, so that the handler starts the same check.
  EXPECT_EQ(items[1].kind, MenuItemKind::own);
  EXPECT_EQ(items[1].id, "check_updates");
  EXPECT_EQ(items[1].label, "Buscar actualizaciones");
  EXPECT_EQ(items[2].kind, MenuItemKind::separator);
  EXPECT_EQ(items[3].kind, MenuItemKind::quit);
}

TEST(UpdateCheckAnswer, says_how_the_check_ended) {
  using Kind = updates::UpdateCheckOutcome::Kind;
  // The title and body here are fragments that the answer must contain, not its whole text. An
  // up_to_date outcome brings no version of its own, so "2.0.2" in the body has to come from the
  // second argument, the running version. An offered one puts its own version, "2.1.0-beta.1", in
  // the title. Expected phrases go through tr() as well, so they are looked up in the same
  // translation as the answer.
  const struct {
    updates::UpdateCheckOutcome outcome;
    std::string title;
    std::string body;
  } cases[] = {
      {{Kind::up_to_date, "", ""}, tr("Ruvo is up to date"), "2.0.2"},
      {{Kind::offered, "2.1.0-beta.1", ""}, "2.1.0-beta.1", tr("The Ruvo window offers to install it.")},
      {{Kind::failed, "", "error sending request: refused"}, tr("Could not check for updates"),
       "error sending request: refused"},
  };
  for (const auto& c : cases) {
    const UpdateCheckAnswer answer = update_check_answer(c.outcome, "2.0.2");
    EXPECT_NE(answer.title.find(c.title), std::string::npos) << answer.title;
    EXPECT_NE(answer.body.find(c.body), std::string::npos) << answer.body;
    // A "%s" left in the text would mean that a placeholder of a translated phrase was never
    // filled in.
    EXPECT_EQ(answer.title.find("%s"), std::string::npos) << answer.title;
    EXPECT_EQ(answer.body.find("%s"), std::string::npos) << answer.body;
  }
}

TEST(SetupTray, without_a_default_window_icon_set_up_stops_with_its_text) {
  auto app = std::make_shared<FakeApp>();
  // The icon is taken out of the configuration before set-up, which then has to fail before it
  // creates a tray icon.
  app->mutable_config().default_window_icon.reset();
  const auto result = setup_tray(*app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "no default window icon available \xE2\x80\x94 ensure bundle.icon includes icon.png");
  EXPECT_FALSE(app->tray);
}

TEST(SetupTray, a_failure_to_build_the_icon_is_returned_unchanged) {
  testing::run_with_failing_hook(&FakeApp::tray_failure,
                                 "cannot export the status-area icon: no bus", setup_tray);
}

// What a menu event does to the window "main" and the runtime's tasks (both in the app's log),
// the exit codes and the update checks.
struct MenuCase {
  std::string id;
  Log window;
  std::vector<int> exits;
  int checks;
};

TEST(HandleTrayMenu, acts_on_the_exact_ids_only) {
  // Ids are compared exactly: a capital letter, a trailing space or a hyphen in place of the
  // underscore makes the event do nothing. Only "check_updates" starts a task, so its log holds
  // "task" and no window step, while "quit" leaves the log empty and exits with code 0.
  const std::vector<MenuCase> cases = {
      {"open", brought_forward, {}, 0},
      {"quit", {}, {0}, 0},
      {"check_updates", {"task"}, {}, 1},
      {"Open", {}, {}, 0},
      {"open ", {}, {}, 0},
      {"QUIT", {}, {}, 0},
      {"check-updates", {}, {}, 0},
      {"", {}, {}, 0},
      {"about", {}, {}, 0},
  };
  for (const MenuCase& row : cases) {
    auto app = std::make_shared<FakeApp>();
    app->add_window("main");
    // Atomic because the check adds to it from a task while the test owns the variable.
    std::atomic<int> checks = 0;
    handle_tray_menu(app, MenuEvent{row.id}, [&checks](const AppHandle&) { ++checks; });
    // Without the join the count could be read before the task had run.
    app->join_tasks();
    EXPECT_EQ(app->log, row.window) << row.id;
    EXPECT_EQ(app->exit_codes(), row.exits) << row.id;
    EXPECT_EQ(checks, row.checks) << row.id;
  }
}

// Holds both checks at a gate to show that the handler doesn't wait for them and doesn't merge a
// second request into the first. The checks capture local variables by reference, so they must
// have ended before the test returns.
TEST(HandleTrayMenu, check_updates_returns_at_once_and_twice_starts_two_checks) {
  auto app = std::make_shared<FakeApp>();
  std::promise<void> release;
  // Shared, since two tasks wait for the same signal and a plain future can be waited on through
  // one owner only.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  const UpdateCheck check = [&](const AppHandle& handle) {
    EXPECT_EQ(handle.get(), app.get());
    ++started;
    released.wait();  // each check is still running when the handler has returned
    ++finished;
  };
  // If the handler ran the check itself, this call would never return: the gate opens only further
  // down, on the same thread.
  handle_tray_menu(app, MenuEvent{"check_updates"}, check);
  handle_tray_menu(app, MenuEvent{"check_updates"}, check);
  EXPECT_EQ(finished, 0);
  // Must come before join_tasks, which would otherwise wait for checks that are still held at the
  // gate.
  release.set_value();
  app->join_tasks();
  EXPECT_EQ(started, 2);
  EXPECT_EQ(finished, 2);
}

TEST(HandleTrayMenu, open_without_a_main_window_does_nothing_and_failures_do_not_stop_the_steps) {
  auto without = std::make_shared<FakeApp>();
  // A window with another label shows that the handler looks for "main" and doesn't fall back on
  // whichever window exists.
  without->add_window("other");
  handle_tray_menu(without, MenuEvent{"open"});
  EXPECT_TRUE(without->log.empty());

  auto failing = std::make_shared<FakeApp>();
  // Each of the three steps fails with its own error, yet the log must still hold all three in
  // order, so a failed unminimize doesn't prevent show or set_focus.
  failing->add_window("main").failures = {{"unminimize", "a"}, {"show", "b"}, {"set_focus", "c"}};
  handle_tray_menu(failing, MenuEvent{"open"});
  EXPECT_EQ(failing->log, brought_forward);
}

TEST(HandleTrayEvent, a_left_click_acts_once_on_release_and_nothing_else_acts) {
  struct Case {
    const char* name;
    TrayIconEvent event;
    bool forward;
  };
  using K = TrayIconEventKind;
  using B = MouseButton;
  using S = MouseButtonState;
  // The pointer rows carry the left button and the released state, the same values as the one row
  // that acts. A handler that looked at button and state without the kind of event would fail on
  // them.
  const std::vector<Case> cases = {
      {"left released", {K::click, B::left, S::released}, true},
      {"left pressed", {K::click, B::left, S::pressed}, false},
      {"right pressed", {K::click, B::right, S::pressed}, false},
      {"right released", {K::click, B::right, S::released}, false},
      {"middle pressed", {K::click, B::middle, S::pressed}, false},
      {"middle released", {K::click, B::middle, S::released}, false},
      {"pointer entered", {K::pointer_entered, B::left, S::released}, false},
      {"pointer moved", {K::pointer_moved, B::left, S::released}, false},
      {"pointer left", {K::pointer_left, B::left, S::released}, false},
  };
  for (const Case& row : cases) {
    auto app = std::make_shared<FakeApp>();
    app->add_window("main");
    // Built directly with empty settings: the handler reaches the app through the icon and needs
    // nothing from setup_tray.
    testing::FakeTrayIcon tray(*app, {});
    handle_tray_event(tray, row.event);
    EXPECT_EQ(app->log, row.forward ? brought_forward : Log{}) << row.name;
    EXPECT_TRUE(app->exit_codes().empty()) << row.name;
  }
}

// A double click arrives here as press, release, press, release. Each release acts by itself, so
// the three steps appear twice, six entries in all.
TEST(HandleTrayEvent, a_double_click_brings_the_window_forward_twice) {
  auto app = std::make_shared<FakeApp>();
  app->add_window("main");
  testing::FakeTrayIcon tray(*app, {});
  for (const auto state : {MouseButtonState::pressed, MouseButtonState::released,
                           MouseButtonState::pressed, MouseButtonState::released}) {
    handle_tray_event(tray, {TrayIconEventKind::click, MouseButton::left, state});
  }
  Log twice = brought_forward;
  twice.insert(twice.end(), brought_forward.begin(), brought_forward.end());
  EXPECT_EQ(app->log, twice);
}

TEST(SetupTray, the_icon_carries_the_two_handlers) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_tray(*app));
  auto& window = app->add_window("main");
  (void)window;
  // Drops what set-up logged, so that the comparison below sees the click's steps alone.
  app->log.clear();
  const TrayIconSettings& settings = app->tray->settings;
  settings.on_tray_event(*app->tray, {TrayIconEventKind::click, MouseButton::left,
                                      MouseButtonState::released});
  EXPECT_EQ(app->log, brought_forward);
  // The menu handler is given the app, while the click handler above is given the icon.
  settings.on_menu_event(app, MenuEvent{"quit"});
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
}

}  // namespace
}  // namespace ruvo
