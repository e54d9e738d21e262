#include "services/page_menus/menu_commands.h"

#include <gtest/gtest.h>

#include "config/compiled_config.h"
#include "page_calls.h"
#include "services/image/image_commands.h"

namespace ruvo {
namespace {

using nlohmann::json;

struct Shown {
  std::string how;
  std::string window;
  const PageMenu* menu;
  std::optional<MenuPoint> at;
};

// The menu service with a backend that records what it was asked to show.
struct Fixture {
  AppConfig config = config::compiled_config().value();
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};
  ResourceTable table;
  std::vector<Shown> shown;

  Fixture() {
    const ResourceTableOf table_of = [this](const PageCall&) { return &table; };
    add_image_commands(dispatch, {.table_of = table_of, .decode = {}});
    const auto placement = [this](std::string how) {
      return [this, how](const std::string& window, const std::shared_ptr<PageMenu>& menu) {
        shown.push_back({how, window, menu.get(), std::nullopt});
        return success();
      };
    };
    add_menu_commands(dispatch,
                      {.table_of = table_of,
                       .app_name = "Ruvo",
                       .popup = [this](const std::string& window, const std::shared_ptr<PageMenu>& menu,
                                       std::optional<MenuPoint> at) -> Result<> {
                         shown.push_back({"popup", window, menu.get(), at});
                         return success();
                       },
                       .set_as_app_menu = placement("app"),
                       .set_as_window_menu = placement("window")});
  }
  Answer call(const std::string& command, json args) {
    return testing::call_from_page(dispatch, "plugin:menu|" + command, std::move(args));
  }
  json made(json args) {
    const Answer answer = call("new", std::move(args));
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }
  json ids_of(const json& menu) {
    json ids = json::array();
    for (const json& item : call("items", {{"rid", menu}}).value) ids.push_back(item["id"]);
    return ids;
  }
};

TEST(MenuCommands, a_context_menu_with_a_submenu_and_a_check_item) {
  Fixture fixture;
  const json copy = fixture.made({{"kind", "predefined"}, {"item", "copy"}});
  const json check = fixture.made({{"kind", "check"}, {"id", "wrap"}, {"text", "Ajustar"}, {"checked", true}});
  const json open = fixture.made({{"kind", "normal"}, {"id", "open"}, {"text", "Abrir"}});
  const json more = fixture.made({{"kind", "submenu"}, {"id", "more"}, {"text", "Más"}, {"items", {check}}});
  const json menu = fixture.made({{"kind", "menu"}});
  ASSERT_TRUE(fixture.call("append", {{"rid", menu}, {"items", {open, more}}}).ok);
  ASSERT_TRUE(fixture.call("prepend", {{"rid", menu}, {"items", {copy}}}).ok);
  const json separator = fixture.made({{"kind", "separator"}});
  ASSERT_TRUE(fixture.call("insert", {{"rid", menu}, {"items", {separator}}, {"position", 1}}).ok);

  EXPECT_EQ(fixture.ids_of(menu), json({"copy", "", "open", "more"}));
  EXPECT_EQ(fixture.call("get", {{"rid", menu}, {"id", "more"}}).value,
            json({{"rid", more}, {"kind", "submenu"}, {"id", "more"}, {"text", "Más"}}));
  EXPECT_EQ(fixture.call("get", {{"rid", menu}, {"id", "nothing"}}).value, json());
  EXPECT_EQ(fixture.call("text", {{"rid", copy}}).value, "Copy");
  EXPECT_EQ(fixture.call("is_checked", {{"rid", check}}).value, true);
  ASSERT_TRUE(fixture.call("set_checked", {{"rid", check}, {"checked", false}}).ok);
  EXPECT_EQ(fixture.call("is_checked", {{"rid", check}}).value, false);
  ASSERT_TRUE(fixture.call("set_enabled", {{"rid", open}, {"enabled", false}}).ok);
  EXPECT_EQ(fixture.call("is_enabled", {{"rid", open}}).value, false);
  ASSERT_TRUE(fixture.call("set_text", {{"rid", open}, {"text", "Abrir…"}}).ok);
  EXPECT_EQ(fixture.call("text", {{"rid", open}}).value, "Abrir…");

  ASSERT_TRUE(fixture.call("popup", {{"rid", menu}, {"at", {{"x", 10}, {"y", 20.5}}}}).ok);
  ASSERT_TRUE(fixture.call("popup", {{"rid", menu}}).ok);
  ASSERT_EQ(fixture.shown.size(), 2u);
  EXPECT_EQ(fixture.shown[0].window, "main");
  EXPECT_EQ(fixture.shown[0].at->y, 20.5);
  EXPECT_FALSE(fixture.shown[1].at);

  EXPECT_EQ(fixture.call("remove_at", {{"rid", menu}, {"position", 1}}).value["kind"], "separator");
  ASSERT_TRUE(fixture.call("remove", {{"rid", menu}, {"item", copy}}).ok);
  EXPECT_EQ(fixture.ids_of(menu), json({"open", "more"}));
  EXPECT_EQ(fixture.call("remove", {{"rid", menu}, {"item", copy}}).value, "the item is not in the menu");
  EXPECT_EQ(fixture.call("remove_at", {{"rid", menu}, {"position", 7}}).value, json());
}

TEST(MenuCommands, wrong_kinds_and_bad_arguments_get_a_text_and_change_nothing) {
  Fixture fixture;
  const json item = fixture.made({{"kind", "normal"}, {"id", "a"}, {"text", "A"}});
  const json menu = fixture.made({{"kind", "menu"}});
  const json image = testing::call_from_page(fixture.dispatch, "plugin:image|new",
                                             {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}})
                         .value;
  const auto text = [](const json& rid, const std::string& rest) {
    return "resource id " + rid.dump() + rest;
  };
  const struct {
    std::string command;
    json args;
    std::string text;
  } cases[] = {
      {"append", {{"rid", item}, {"items", {menu}}}, text(item, " is a menu item, not a menu or submenu")},
      {"append", {{"rid", menu}, {"items", {image}}}, text(image, " is an image, not a menu item or submenu")},
      {"append", {{"rid", menu}, {"items", {menu}}}, "a menu goes into another menu as a submenu, not as a menu"},
      {"append", {{"rid", menu}, {"items", item}}, "invalid args `items` for command `append`: expected a list of ids, found integer `" + item.dump() + "`"},
      {"append", {{"rid", menu}, {"items", {item, 999}}}, "resource id 999 is not open in this window (expected a menu item or submenu)"},
      {"insert", {{"rid", menu}, {"items", {item}}, {"position", -1}}, "invalid args `position` for command `insert`: expected 0 or more"},
      {"set_checked", {{"rid", item}, {"checked", true}}, "only a check item is checked"},
      {"set_checked", {{"rid", item}, {"checked", "yes"}}, "invalid args `checked` for command `set_checked`: expected a boolean"},
      {"set_icon", {{"rid", item}, {"icon", image}}, "only an icon item has an icon"},
      {"set_text", {{"rid", menu}, {"text", "x"}}, "a menu has no text"},
      {"text", {{"rid", image}}, text(image, " is an image, not a menu item")},
      {"new", {{"kind", "radio"}}, "invalid args `kind` for command `new`: unknown kind \"radio\""},
      {"new", {{"kind", "predefined"}, {"item", "format_disk"}}, "invalid args `item` for command `new`: unknown predefined item \"format_disk\""},
      {"new", {{"kind", "icon"}, {"icon", item}}, text(item, " is a menu item, not an image")},
      {"popup", {{"rid", item}}, text(item, " is a menu item, not a menu or submenu")},
      {"popup", {{"rid", menu}, {"at", {1, 2}}}, "invalid args `at` for command `popup`: expected {x, y}, found sequence"},
      {"set_as_app_menu", {{"rid", 4242}}, "resource id 4242 is not open in this window (expected a menu or submenu)"},
  };
  for (const auto& [command, args, expected] : cases) {
    const std::size_t objects = fixture.table.size();
    const Answer answer = fixture.call(command, args);
    EXPECT_FALSE(answer.ok) << command << args.dump();
    EXPECT_EQ(answer.value, expected) << command << args.dump();
    EXPECT_EQ(fixture.table.size(), objects) << command << args.dump();
  }
  EXPECT_EQ(fixture.call("items", {{"rid", menu}}).value, json::array());
  EXPECT_TRUE(fixture.shown.empty());
}

TEST(MenuCommands, menus_never_hold_themselves_and_nest_only_so_deep) {
  Fixture fixture;
  const json top = fixture.made({{"kind", "submenu"}, {"text", "0"}});
  json deepest = top;
  for (std::size_t level = 1; level < max_menu_depth; ++level) {
    const json next = fixture.made({{"kind", "submenu"}, {"text", std::to_string(level)}});
    ASSERT_TRUE(fixture.call("append", {{"rid", deepest}, {"items", {next}}}).ok) << level;
    deepest = next;
  }
  EXPECT_EQ(fixture.call("append", {{"rid", deepest}, {"items", {top}}}).value,
            "a menu cannot hold itself");
  EXPECT_EQ(fixture.call("append", {{"rid", top}, {"items", {top}}}).value, "a menu cannot hold itself");
  const json one_more = fixture.made({{"kind", "submenu"}, {"text", "too deep"}});
  EXPECT_EQ(fixture.call("append", {{"rid", deepest}, {"items", {one_more}}}).value,
            "menus nest at most 16 deep");
  EXPECT_EQ(fixture.call("items", {{"rid", deepest}}).value, json::array());
}

// Each level holds the one below eight times: 8^13 paths lead from the top to the first level,
// which the checks of every insertion must not walk one by one.
TEST(MenuCommands, a_submenu_shared_on_many_paths_is_checked_once) {
  Fixture fixture;
  json items = json::array();
  for (int i = 0; i < 8; ++i) items.push_back(fixture.made({{"kind", "normal"}, {"text", "x"}}));
  const json first = fixture.made({{"kind", "submenu"}, {"text", "0"}, {"items", items}});
  json top = first;
  for (int level = 1; level <= 13; ++level) {
    const json next = fixture.made({{"kind", "submenu"}, {"text", std::to_string(level)}});
    ASSERT_TRUE(fixture.call("append", {{"rid", next}, {"items", json(8, top)}}).ok) << level;
    top = next;
  }
  // Into the first level, below all of those paths, and back up to the top.
  const json leaf = fixture.made({{"kind", "normal"}, {"text", "leaf"}});
  EXPECT_TRUE(fixture.call("append", {{"rid", first}, {"items", {leaf}}}).ok);
  EXPECT_EQ(fixture.call("append", {{"rid", first}, {"items", {top}}}).value,
            "a menu cannot hold itself");
  // The top holds 14 levels: two more fit, a third does not.
  const json fifteen = fixture.made({{"kind", "submenu"}, {"text", "15"}, {"items", {top}}});
  const json sixteen = fixture.made({{"kind", "submenu"}, {"text", "16"}, {"items", {fifteen}}});
  const json too_deep = fixture.made({{"kind", "submenu"}, {"text", "17"}});
  EXPECT_EQ(fixture.call("append", {{"rid", too_deep}, {"items", {sixteen}}}).value,
            "menus nest at most 16 deep");
  EXPECT_EQ(fixture.call("popup", {{"rid", sixteen}}).value,
            "the menu would show more than 10000 entries");
}

TEST(MenuCommands, a_small_tree_that_would_show_too_many_entries_is_not_shown) {
  Fixture fixture;
  json items = json::array();
  for (int i = 0; i < 101; ++i) {
    items.push_back(fixture.made({{"kind", "normal"}, {"id", std::to_string(i)}, {"text", "x"}}));
  }
  const json wide = fixture.made({{"kind", "submenu"}, {"text", "wide"}, {"items", items}});
  json same(100, wide);
  const json menu = fixture.made({{"kind", "menu"}, {"items", same}});
  EXPECT_EQ(fixture.call("popup", {{"rid", menu}}).value,
            "the menu would show more than 10000 entries");
  EXPECT_EQ(fixture.call("set_as_app_menu", {{"rid", menu}}).value,
            "the menu would show more than 10000 entries");
  EXPECT_TRUE(fixture.shown.empty());
  // 98 times 102 entries is under the bound, 99 times is over it.
  ASSERT_TRUE(fixture.call("remove_at", {{"rid", menu}, {"position", 0}}).ok);
  EXPECT_FALSE(fixture.call("popup", {{"rid", menu}}).ok);
  ASSERT_TRUE(fixture.call("remove_at", {{"rid", menu}, {"position", 0}}).ok);
  EXPECT_TRUE(fixture.call("popup", {{"rid", menu}}).ok);
}

TEST(MenuCommands, the_default_menu_is_made_of_objects_the_page_can_change) {
  Fixture fixture;
  const json menu = fixture.call("create_default", json::object()).value;
  EXPECT_EQ(fixture.ids_of(menu), json({"", "", ""}));
  const json submenus = fixture.call("items", {{"rid", menu}}).value;
  EXPECT_EQ(submenus[0]["text"], "Ruvo");
  EXPECT_EQ(fixture.ids_of(submenus[0]["rid"]),
            json({"about", "", "hide", "hide_others", "show_all", "", "quit"}));
  EXPECT_EQ(fixture.ids_of(submenus[1]["rid"]),
            json({"undo", "redo", "", "cut", "copy", "paste", "select_all"}));
  const json quit = fixture.call("get", {{"rid", submenus[0]["rid"]}, {"id", "quit"}}).value;
  EXPECT_EQ(quit["text"], "Quit Ruvo");
  ASSERT_TRUE(fixture.call("set_text", {{"rid", quit["rid"]}, {"text", "Salir"}}).ok);
  EXPECT_EQ(fixture.call("text", {{"rid", quit["rid"]}}).value, "Salir");
}

TEST(MenuCommands, placing_a_menu_tells_the_backend_and_the_macos_menus_do_nothing) {
  Fixture fixture;
  const json menu = fixture.made({{"kind", "menu"}});
  const struct {
    std::string command;
    std::string how;
  } cases[] = {{"set_as_app_menu", "app"},
               {"set_as_window_menu", "window"},
               {"set_as_help_menu_for_nsapp", ""},
               {"set_as_windows_menu_for_nsapp", ""}};
  for (const auto& [command, how] : cases) {
    fixture.shown.clear();
    const Answer answer = fixture.call(command, {{"rid", menu}});
    EXPECT_TRUE(answer.ok) << command << answer.value.dump();
    EXPECT_EQ(fixture.shown.empty(), how.empty()) << command;
    if (!how.empty()) {
      EXPECT_EQ(fixture.shown.front().how, how);
    }
  }
}

TEST(MenuCommands, a_closed_item_stays_in_its_menu_without_an_id) {
  Fixture fixture;
  const json item = fixture.made({{"kind", "normal"}, {"id", "keep"}, {"text", "Keep"}});
  const json menu = fixture.made({{"kind", "menu"}, {"items", {item}}});
  ASSERT_TRUE(fixture.table.close(item.get<std::int64_t>()));
  EXPECT_EQ(fixture.call("items", {{"rid", menu}}).value,
            json::array({{{"rid", nullptr}, {"kind", "normal"}, {"id", "keep"}, {"text", "Keep"}}}));
  EXPECT_EQ(fixture.call("text", {{"rid", item}}).value,
            "resource id " + item.dump() + " is not open in this window (expected a menu item)");
}

}  // namespace
}  // namespace ruvo
