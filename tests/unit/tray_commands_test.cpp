/*
 * Checks the tray commands as a page calls them, through the real command dispatch and a resource
 * table, with a recording icon in place of one on the screen. Image, menu and tray commands share
 * one table, so a page makes an image or menu first and passes its resource id to the tray
 * command. The tests follow an icon from its creation through its setters to its removal, and
 * compare the exact error texts for bad arguments.
 */
#include "services/tray/tray_commands.h"

#include <gtest/gtest.h>

#include "config/compiled_config.h"
#include "page_calls.h"
#include "services/image/image_commands.h"
#include "services/page_menus/menu_commands.h"

namespace ruvo {
namespace {

using nlohmann::json;

// An icon that keeps what it was told to show; `shown` lists the ids of the icons that exist.
struct RecordedIcon final : PageTrayIcon {
  // The id is read from settings_, because the parameter has already been moved from.
  RecordedIcon(PageTraySettings settings, std::vector<std::string>& shown)
      : PageTrayIcon(std::move(settings)), shown(shown) {
    shown.push_back(settings_.id);
  }
  // Taking the id out on destruction lets the tests see that an icon is really gone, and not
  // merely missing from the table. The list must therefore outlive the icons.
  ~RecordedIcon() override { std::erase(shown, settings_.id); }
  // Receives the complete new settings, not just the one that changed, and replaces the old ones
  // in place.
  Result<> change(PageTraySettings settings) override {
    settings_ = std::move(settings);
    return success();
  }
  std::vector<std::string>& shown;
};

// Sets up the commands with one shared table. The callbacks capture this, so a Fixture must stay
// where it was constructed.
struct Fixture {
  AppConfig config = config::compiled_config().value();
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};
  std::vector<std::string> shown;  // before the table, whose icons take themselves out of it
  ResourceTable table;

  Fixture() {
    const ResourceTableOf table_of = [this](const PageCall&) { return &table; };
    add_image_commands(dispatch, {.table_of = table_of, .decode = {}});
    add_menu_commands(dispatch, {.table_of = table_of, .app_name = "Ruvo"});
    add_tray_commands(dispatch, {.table_of = table_of,
                                 .make = [this](const std::string&, PageTraySettings settings)
                                     -> Result<std::shared_ptr<PageTrayIcon>> {
                                   return std::shared_ptr<PageTrayIcon>(
                                       std::make_shared<RecordedIcon>(std::move(settings), shown));
                                 }});
  }
  Answer call(const std::string& key, json args) {
    return testing::call_from_page(dispatch, key, std::move(args));
  }
  // The result refers to the settings inside the icon, so it may be used only while the icon
  // exists. An id that is not open, or is of another kind, makes value() fail.
  const PageTraySettings& settings(const json& rid) {
    return table.get<PageTrayIcon>(rid.get<std::int64_t>(), "a tray icon").value()->settings();
  }
};

TEST(TrayCommands, an_icon_with_every_setting_and_its_setters) {
  Fixture fixture;
  const json image = fixture.call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value;
  const json menu = fixture.call("plugin:menu|new", {{"kind", "menu"}}).value;
  const Answer made = fixture.call("plugin:tray|new", {{"id", "badge"}, {"icon", image}, {"menu", menu},
                                                        {"tooltip", "3 sin leer"}, {"title", "Ruvo"},
                                                        {"menu_on_left_click", false},
                                                        {"icon_as_template", true},
                                                        {"temp_dir_path", "/tmp"}});
  ASSERT_TRUE(made.ok) << made.value.dump();
  EXPECT_EQ(fixture.shown, std::vector<std::string>{"badge"});
  // Taken once and read again after the setters: change() assigns into the same object, so the
  // reference then shows the new values. It must not be read after remove_by_id.
  const PageTraySettings& settings = fixture.settings(made.value);
  EXPECT_EQ(settings.tooltip, "3 sin leer");
  EXPECT_EQ(settings.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(settings.menu_on_left_click);
  EXPECT_EQ(fixture.call("plugin:tray|get_by_id", {{"id", "badge"}}).value, made.value);
  // An unknown id is answered with null here, whereas remove_by_id answers it with an error text.
  EXPECT_EQ(fixture.call("plugin:tray|get_by_id", {{"id", "other"}}).value, json());

  // Most rows give a setting a value other than the one it was created with, so a setter that did
  // nothing would show in the checks below. Null clears the tooltip, the menu and the icon.
  const struct {
    std::string command;
    json args;
  } setters[] = {
      {"set_tooltip", {{"tooltip", nullptr}}}, {"set_title", {{"title", "Análisis"}}},
      {"set_visible", {{"visible", false}}},   {"set_show_menu_on_left_click", {{"menu_on_left_click", true}}},
      {"set_menu", {{"menu", nullptr}}},       {"set_icon", {{"icon", nullptr}}},
      {"set_icon_as_template", {{"as_template", false}}}, {"set_temp_dir_path", {{"path", "/tmp"}}},
  };
  for (const auto& [command, args] : setters) {
    json with_rid = args;
    with_rid["rid"] = made.value;
    const Answer answer = fixture.call("plugin:tray|" + command, with_rid);
    EXPECT_TRUE(answer.ok) << command << answer.value.dump();
  }
  EXPECT_EQ(settings.tooltip, std::nullopt);
  EXPECT_EQ(settings.title, "Análisis");
  EXPECT_FALSE(settings.visible);
  EXPECT_TRUE(settings.menu_on_left_click);
  EXPECT_EQ(settings.menu, nullptr);
  EXPECT_EQ(settings.icon, std::nullopt);

  ASSERT_TRUE(fixture.call("plugin:tray|remove_by_id", {{"id", "badge"}}).ok);
  // The list is empty only if the icon was destroyed, so nothing else may still own it after the
  // removal.
  EXPECT_TRUE(fixture.shown.empty());
  EXPECT_EQ(fixture.call("plugin:tray|remove_by_id", {{"id", "badge"}}).value,
            "there is no tray icon with the id \"badge\"");
}

TEST(TrayCommands, bad_settings_show_no_icon) {
  Fixture fixture;
  // A real, open resource of the wrong kind. It serves both the image and the menu case, whose
  // errors must name what was found and what was expected.
  const json item = fixture.call("plugin:menu|new", {{"kind", "normal"}, {"text", "x"}}).value;
  // Occupies the id for the duplicate case in the last row.
  ASSERT_TRUE(fixture.call("plugin:tray|new", {{"id", "taken"}}).ok);
  const struct {
    json args;
    std::string text;
  } cases[] = {
      {{{"id", 5}}, "invalid args `id` for command `new`: expected a string"},
      {{{"icon", item}}, "resource id " + item.dump() + " is a menu item, not an image"},
      {{{"menu", item}}, "resource id " + item.dump() + " is a menu item, not a menu"},
      {{{"menu", 777}}, "resource id 777 is not open in this window (expected a menu)"},
      {{{"visible", "yes"}}, "invalid args `visible` for command `new`: expected a boolean"},
      {{{"icon_as_template", 1}}, "invalid args `icon_as_template` for command `new`: expected a boolean"},
      {{{"id", "taken"}}, "a tray icon with the id \"taken\" already exists"},
  };
  for (const auto& [args, text] : cases) {
    const Answer answer = fixture.call("plugin:tray|new", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_EQ(answer.value, text) << args.dump();
  }
  // None of the failed calls left an icon behind; the one made before the loop is still there.
  EXPECT_EQ(fixture.shown, std::vector<std::string>{"taken"});
}

TEST(TrayCommands, an_icon_without_an_id_gets_one_and_goes_with_the_table) {
  Fixture fixture;
  const json made = fixture.call("plugin:tray|new", json::object()).value;
  // The generated id is "tray-" followed by the resource id, so resource 1 would give "tray-1".
  EXPECT_EQ(fixture.settings(made).id, "tray-" + made.dump());
  // Clearing the table drops its icons, whose destructors then empty the list of shown ids.
  fixture.table.clear();
  EXPECT_TRUE(fixture.shown.empty());
}

}  // namespace
}  // namespace ruvo
