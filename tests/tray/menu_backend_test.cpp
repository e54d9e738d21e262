// Pure pieces of the GTK backend's menus: shortcut texts and the status-area pixmap's layout.
#include <gtest/gtest.h>

#include "platform/gtk/native_menus/app_menu.h"
#include "platform/gtk/status_notifier_item.h"

namespace ruvo::gtk {
namespace {

TEST(GtkAccelerator, converts_the_portable_form) {
  struct Case {
    const char* portable;
    const char* gtk;
  };
  // Modifiers end up in angle brackets and letters in lower case, while F5 and Escape keep their
  // spelling. In "Primary++" the first plus separates and the second is the key, which has the
  // name "plus".
  for (const Case& row : {Case{"Primary+H", "<Primary>h"}, Case{"Primary+Alt+H", "<Primary><Alt>h"},
                          Case{"CmdOrCtrl+Shift+K", "<Primary><Shift>k"},
                          Case{"Ctrl+F5", "<Control>F5"}, Case{"Primary++", "<Primary>plus"},
                          Case{"Escape", "Escape"}}) {
    auto converted = gtk_accelerator(row.portable);
    ASSERT_TRUE(converted) << row.portable << ": " << converted.error();
    EXPECT_EQ(converted.value(), row.gtk) << row.portable;
  }
}

TEST(GtkAccelerator, refuses_unknown_modifiers_and_keys) {
  // "Primary+" ends after the separator, so it has no key, unlike "Primary++" above.
  for (const char* bad : {"Hyper+H", "Primary+NoSuchKey", "", "Primary+"}) {
    EXPECT_FALSE(gtk_accelerator(bad)) << bad;
  }
}

TEST(StatusNotifierPixmap, each_pixel_is_alpha_red_green_blue) {
  // Two pixels in red, green, blue, alpha order; distinct values reveal any swapped byte: 1, 2, 3,
  // 4 becomes 4, 1, 2, 3.
  const Image image{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(argb32_network_order(image), (std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}));
}

}  // namespace
}  // namespace ruvo::gtk
