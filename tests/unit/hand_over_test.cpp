// The launcher's hand-over against GApplication itself, on a private session bus.
#include "launcher/hand_over.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "base/glib_ptr.h"

namespace ruvo::launcher {
namespace {

// Each test gets its own bus. It must be up before anything connects, because starting it sets the
// session bus address in the environment. Stopping it waits for the shared connection to be
// released, so applications have to be gone by the end of the test body.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override { g_test_dbus_up(bus_.get()); }
  void TearDown() override { g_test_dbus_down(bus_.get()); }

  GObjectPtr<GTestDBus> bus_ = GObjectPtr<GTestDBus>::adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
};

// Identifiers that the build accepts, with the characters that the path spells otherwise.
TEST_F(HandOver, object_path_is_where_gapplication_publishes_the_application) {
  // GApplication turns dots into slashes and hyphens into underscores, so "a.b-c.d" is published
  // at "/a/b_c/d".
  for (const char* identifier : {"ai.ruvo.desktop", "_ai.ruvo-desktop.app_2", "a.b-c.d"}) {
    SCOPED_TRACE(identifier);
    auto application =
        GObjectPtr<GApplication>::adopt(g_application_new(identifier, GApplicationFlags{}));
    GErrorPtr error;
    ASSERT_TRUE(g_application_register(application.get(), nullptr, error.out()))
        << error.message();
    // A remote instance would mean that another process already owns the identifier and publishes
    // the path.
    ASSERT_FALSE(g_application_get_is_remote(application.get()));
    char path[object_path_size];
    ASSERT_TRUE(application_object_path(identifier, path));
    EXPECT_STREQ(path, g_application_get_dbus_object_path(application.get()));
  }
}

// The identifier has 2 + 253 = 255 characters, the longest bus name allowed. Its path takes 256
// and a terminator, and one character more must be refused, not cut off.
TEST_F(HandOver, object_path_of_the_longest_identifier_fits) {
  std::string identifier = "a." + std::string(253, 'b');
  char path[object_path_size];
  ASSERT_TRUE(application_object_path(identifier.c_str(), path));
  EXPECT_EQ(path, "/a/" + std::string(253, 'b'));
  EXPECT_FALSE(application_object_path((identifier + "c").c_str(), path));
}

TEST_F(HandOver, activates_the_instance_and_fails_when_none_holds_the_identifier) {
  EXPECT_FALSE(activate_running_instance("ai.ruvo.desktop"));
  auto application =
      GObjectPtr<GApplication>::adopt(g_application_new("ai.ruvo.desktop", GApplicationFlags{}));
  int activations = 0;
  g_signal_connect_swapped(application.get(), "activate",
                           G_CALLBACK(+[](int* count) { ++*count; }), &activations);
  // Registering claims the identifier without emitting "activate", so the single activation
  // counted below comes from the launcher's call.
  ASSERT_TRUE(g_application_register(application.get(), nullptr, nullptr));
  // The instance answers from this thread's main context while the launcher's call waits.
  struct Call {
    std::atomic<bool> done = false;
    bool activated = false;
  } call;
  GThread* launcher = g_thread_new("launcher", [](gpointer data) -> gpointer {
    auto* call = static_cast<Call*>(data);
    call->activated = activate_running_instance("ai.ruvo.desktop");
    call->done = true;
    // The loop below may be asleep in a blocking iteration. Setting done before the wake-up
    // matters, as otherwise the loop could see false and sleep again for good.
    g_main_context_wakeup(nullptr);
    return nullptr;
  }, &call);
  while (!call.done) g_main_context_iteration(nullptr, true);
  // After the join, the plain field activated can be read without a race.
  g_thread_join(launcher);
  EXPECT_TRUE(call.activated);
  EXPECT_EQ(activations, 1);
}

}  // namespace
}  // namespace ruvo::launcher
