/*
 * Checks the menu bar that setup_menu installs in a fake app: one submenu made of standard items,
 * with an About entry that carries the program's metadata. The tests prepare the fake's
 * configuration, resource directory and images, call setup_menu once, and then read the menu bar
 * it left in the app. A missing icon must not stop the set-up, whereas a failure to install the
 * menu must come back as the error.
 */
#include "shell_menus/setup_menu.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "tests/support/fake_app.h"

namespace ruvo {
namespace {

using testing::FakeApp;

const std::filesystem::path about_icon_file = "/opt/ruvo/icons/128x128@2x.png";

// One pixel with four different channel values, so that comparing the bytes shows that this very
// picture arrived.
Image small_image() { return Image{1, 1, {10, 20, 30, 40}}; }

TEST(SetupMenu, one_submenu_ruvo_with_the_standard_items_in_order_and_none_of_its_own) {
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(setup_menu(*app));
  ASSERT_TRUE(app->menu_bar);
  // Has to stop the test on a mismatch, since the next line takes a reference to the first
  // submenu.
  ASSERT_EQ(app->menu_bar->submenus.size(), 1u);
  const Submenu& submenu = app->menu_bar->submenus[0];
  EXPECT_EQ(submenu.title, "Ruvo");
  EXPECT_TRUE(submenu.enabled);
  std::vector<MenuItemKind> kinds;
  for (const MenuItem& item : submenu.items) {
    kinds.push_back(item.kind);
    // The platform's own labels and shortcuts: the shell gives none.
    EXPECT_TRUE(item.label.empty());
    EXPECT_FALSE(item.accelerator);
  }
  // No item of the shell's own, so choosing any of them is never a menu event (and never an
  // update check).
  EXPECT_EQ(kinds, (std::vector<MenuItemKind>{MenuItemKind::about, MenuItemKind::separator,
                                               MenuItemKind::hide, MenuItemKind::hide_others,
                                               MenuItemKind::separator, MenuItemKind::quit}));
  EXPECT_TRUE(submenu.items[0].about);
}

TEST(SetupMenu, about_metadata_names_the_running_builds_version_and_the_service) {
  struct Case {
    const char* version;
  };
  // The version is parsed and then written out again for the About entry. The rows cover a plain
  // version, one with a pre-release part and one with build metadata too, so that
  // "3.1.4-rc.1+build.7" must survive the round trip in full.
  for (const Case& row : {Case{"2.0.2"}, Case{"3.1.4-beta.2"}, Case{"3.1.4-rc.1+build.7"}}) {
    auto app = std::make_shared<FakeApp>();
    app->mutable_config().package.version = parse_semver(row.version).value();
    app->images[about_icon_file] = small_image();
    ASSERT_TRUE(setup_menu(*app));
    const AboutMetadata& about = *app->menu_bar->submenus[0].items[0].about;
    EXPECT_EQ(about.name, "Ruvo");
    EXPECT_EQ(about.version, row.version);
    EXPECT_EQ(about.website, std::string(build::SERVICE_ORIGIN));
    EXPECT_EQ(about.website_label, std::string(build::SERVICE_HOST));
    ASSERT_TRUE(about.copyright);
    EXPECT_NE(about.copyright->find(std::string(build::APP_PUBLISHER)), std::string::npos);
    EXPECT_FALSE(about.short_version);
    EXPECT_FALSE(about.comments);
    EXPECT_FALSE(about.license);
    EXPECT_TRUE(about.authors.empty());
    EXPECT_TRUE(about.credits.empty());
    ASSERT_TRUE(about.icon);
    EXPECT_EQ(about.icon->rgba, small_image().rgba);
  }
}

TEST(SetupMenu, about_icon_comes_from_the_resource_directory_or_is_left_out_silently) {
  struct Case {
    const char* name;
    bool resources;
    bool image;
    // The paths that setup_menu is expected to have asked the fake to load, in order.
    std::vector<std::filesystem::path> asked;
    bool icon;
  };
  // In the last row the image exists but the resource directory does not. The empty list of
  // requests shows that no path is tried then, rather than that a load failed.
  const std::vector<Case> cases = {
      {"present", true, true, {about_icon_file}, true},
      {"file missing or not an image", true, false, {about_icon_file}, false},
      {"no resource directory", false, true, {}, false},
  };
  for (const Case& row : cases) {
    auto app = std::make_shared<FakeApp>();
    if (!row.resources) app->resources.reset();
    if (row.image) app->images[about_icon_file] = small_image();
    // Set-up succeeds in all three rows; the missing icon shows only in the About entry.
    ASSERT_TRUE(setup_menu(*app)) << row.name;
    EXPECT_EQ(app->images_asked, row.asked) << row.name;
    EXPECT_EQ(app->menu_bar->submenus[0].items[0].about->icon.has_value(), row.icon) << row.name;
  }
}

TEST(SetupMenu, a_failure_to_install_the_menu_is_returned_unchanged) {
  testing::run_with_failing_hook(&FakeApp::menu_failure, "cannot build the submenu", setup_menu);
}

}  // namespace
}  // namespace ruvo
