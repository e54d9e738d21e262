/*
 * Exercises the table that hands out integer ids for shared native objects. Each test builds its
 * own table, adds objects through shared pointers, then judges it by ids, error texts and whether
 * the objects have ended. The table is one owner among possibly several, so closing or clearing
 * drops its reference, and the object ends with the last one.
 */
#include "bridge/resource_table.h"

#include <gtest/gtest.h>

#include "services/image/page_image.h"
#include "services/page_menus/page_menu.h"

namespace ruvo {
namespace {

// Records its own end, to tell when the table really let go.
struct Watched final : Resource {
  explicit Watched(int& ended) : ended(ended) {}
  ~Watched() override { ++ended; }
  std::string_view kind() const override { return "a watched object"; }
  int& ended;
};

TEST(ResourceTable, ids_are_never_given_twice_and_close_frees_the_object) {
  ResourceTable table;
  int ended = 0;
  const auto first = table.add(std::make_shared<Watched>(ended)).value();
  const auto second = table.add(std::make_shared<Watched>(ended)).value();
  EXPECT_NE(first, second);
  ASSERT_TRUE(table.close(first));
  EXPECT_EQ(ended, 1);
  // Added after the first id was freed, so a table that reused free ids would hand that id out
  // again here.
  const auto third = table.add(std::make_shared<Watched>(ended)).value();
  EXPECT_NE(third, first);
  EXPECT_EQ(table.close(first).error(),
            "resource id " + std::to_string(first) + " is not open in this window (expected a native object)");
  // The second and third objects are still open; with the one closed earlier that makes three
  // ends.
  table.clear();
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(table.size(), 0u);
}

TEST(ResourceTable, unknown_and_wrong_kind_ids_name_the_id_and_what_was_expected) {
  ResourceTable table;
  const auto image = table.add(std::make_shared<PageImage>(Image{1, 1, {0, 0, 0, 0}})).value();
  const auto menu = table.add(std::make_shared<PageMenu>(PageMenuKind::menu)).value();
  // The ids run past both ends of what was given out. 1 << 40 is 1099511627776, whose low 32 bits
  // are zero, so an id cut to 32 bits would be reported as 0.
  const struct {
    std::int64_t rid;
    std::string text;
  } cases[] = {
      {menu, "resource id " + std::to_string(menu) + " is a menu, not an image"},
      {0, "resource id 0 is not open in this window (expected an image)"},
      {-4, "resource id -4 is not open in this window (expected an image)"},
      {99, "resource id 99 is not open in this window (expected an image)"},
      {std::int64_t{1} << 40, "resource id 1099511627776 is not open in this window (expected an image)"},
  };
  for (const auto& [rid, text] : cases) {
    auto found = table.get<PageImage>(rid, "an image");
    ASSERT_FALSE(found) << rid;
    EXPECT_EQ(found.error(), text);
  }
  EXPECT_TRUE(table.get<PageImage>(image, "an image"));
}

TEST(ResourceTable, a_full_table_refuses_more_until_one_is_closed) {
  ResourceTable table;
  int ended = 0;
  for (std::size_t i = 0; i < max_resources_per_window; ++i) {
    ASSERT_TRUE(table.add(std::make_shared<Watched>(ended)));
  }
  auto refused = table.add(std::make_shared<Watched>(ended));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "this window already holds 10000 native objects; close some before making more");
  EXPECT_EQ(ended, 1);  // the refused one, and only it
  // Relies on 5 being among the ids given out while filling the table.
  ASSERT_TRUE(table.close(5));
  EXPECT_TRUE(table.add(std::make_shared<Watched>(ended)));
}

TEST(ResourceTable, an_object_held_elsewhere_outlives_its_close_but_not_the_table) {
  ResourceTable table;
  auto menu = std::make_shared<PageMenu>(PageMenuKind::menu);
  auto item = std::make_shared<PageMenu>(PageMenuKind::normal);
  const std::weak_ptr<PageMenu> watched = item;
  table.add(menu).value();
  const auto item_id = table.add(item).value();
  // Moves the test's own reference into the menu, leaving the table and the menu as the item's
  // owners.
  menu->items.push_back(std::move(item));
  ASSERT_TRUE(table.close(item_id));
  EXPECT_FALSE(watched.expired());
  // 0 means the object has no id in the table.
  EXPECT_EQ(table.id_of(*watched.lock()), 0u);
  menu.reset();
  // With the test's pointer reset, the table holds the last reference to the menu; dropping it
  // ends the menu and, through its list, the item.
  table.clear();
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace ruvo
