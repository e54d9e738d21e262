// The launcher's hand-over against GApplication itself, on a private session bus.
#include "launcher/hand_over.h"

#include <gtest/gtest.h>

#include "base/glib_ptr.h"

namespace ruvo::launcher {
namespace {

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override { g_test_dbus_up(bus_.get()); }
  void TearDown() override { g_test_dbus_down(bus_.get()); }

  GObjectPtr<GTestDBus> bus_ = GObjectPtr<GTestDBus>::adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
};

// Identifiers that the build accepts, with the characters that the path spells otherwise.
TEST_F(HandOver, object_path_is_where_gapplication_publishes_the_application) {
  for (const char* identifier : {"ai.ruvo.desktop", "_ai.ruvo-desktop.app_2", "a.b-c.d"}) {
    SCOPED_TRACE(identifier);
    auto application =
        GObjectPtr<GApplication>::adopt(g_application_new(identifier, GApplicationFlags{}));
    GErrorPtr error;
    ASSERT_TRUE(g_application_register(application.get(), nullptr, error.out()))
        << error.message();
    ASSERT_FALSE(g_application_get_is_remote(application.get()));
    EXPECT_EQ(application_object_path(identifier),
              g_application_get_dbus_object_path(application.get()));
  }
}

TEST_F(HandOver, fails_when_no_instance_holds_the_identifier) {
  auto activated = activate_running_instance("ai.ruvo.desktop");
  ASSERT_FALSE(activated);
  EXPECT_NE(activated.error().find("ai.ruvo.desktop"), std::string::npos) << activated.error();
}

}  // namespace
}  // namespace ruvo::launcher
