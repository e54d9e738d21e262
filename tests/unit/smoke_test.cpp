/*
 * Checks that the app's configuration can be built without an error.
 */
#include <gtest/gtest.h>
#include "config/app_config.h"
TEST(smoke, builds_config) { ASSERT_TRUE(ruvo::config::build_app_config().ok()); }
