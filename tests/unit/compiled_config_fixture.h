// A test fixture that starts from the configuration compiled into the program.
#pragma once

#include <utility>

#include <gtest/gtest.h>

#include "config/compiled_config.h"

namespace ruvo::testing {

// Each test gets its own copy of the compiled-in configuration, to read or to change; a
// configuration that does not build fails the test before its body runs.
class CompiledConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = config::compiled_config();
    ASSERT_TRUE(built) << built.error();
    config_ = std::move(built).value();
  }

  AppConfig config_;
};

}  // namespace ruvo::testing
