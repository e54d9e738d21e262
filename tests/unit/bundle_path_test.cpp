/*
 * Checks how the path of an executable leads to the folder that an update replaces, and that
 * UpdateService settles that folder when it is created. The fixture lays out a macOS bundle and a
 * plain binary folder but no executables, so only the folders have to exist. A separate test
 * covers the platform keys and the host's identity.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/app_config.h"
#include "updates/bundle_path.h"
#include "updates/update_texts.h"
#include "updates/updater.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

class BundlePath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep parallel runs and separate tests out of each
    // other's folders.
    root_ = fs::temp_directory_path() /
            ("ruvo-bundle-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "Ruvo.app/Contents/MacOS");
    fs::create_directories(root_ / "build/bin");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(BundlePath, follows_the_executable) {
  // Inside a bundle the answer lies three levels above the executable, past MacOS and Contents;
  // elsewhere it is the executable's own folder.
  EXPECT_EQ(installed_bundle_path(root_ / "Ruvo.app/Contents/MacOS/ruvo_app").value(),
            root_ / "Ruvo.app");
  EXPECT_EQ(installed_bundle_path(root_ / "build/bin/ruvo").value(), root_ / "build/bin");
}

TEST_F(BundlePath, fails_when_a_directory_is_missing) {
  // Neither gone nor Other.app was created, and a bare "ruvo" names no folder at all.
  for (const fs::path& executable :
       {root_ / "gone/ruvo", root_ / "Other.app/Contents/MacOS/ruvo", fs::path("ruvo")}) {
    auto path = installed_bundle_path(executable);
    ASSERT_FALSE(path.ok()) << executable;
    EXPECT_EQ(path.error(), no_extract_path_text);
  }
}

TEST_F(BundlePath, is_fixed_when_a_service_instance_is_created) {
  AppConfig config;
  config.service_settings.emplace("updater",
                                  nlohmann::json{{"endpoints", {"https://r.example/l.json"}}});
  // The identity is passed in, so the macOS layout can be checked on another system.
  auto service = UpdateService::create(
      config, {{"darwin", "aarch64", "app"}, root_ / "Ruvo.app/Contents/MacOS/ruvo_app", ""});
  ASSERT_TRUE(service.ok()) << service.error();
  EXPECT_EQ(service->bundle_path(), root_ / "Ruvo.app");

  auto failed = UpdateService::create(config, {{"linux", "x86_64", "deb"}, root_ / "gone/x", ""});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), no_extract_path_text);

  // Without service settings there are no endpoints, and creation fails with that text instead.
  config.service_settings.clear();
  auto no_endpoints = UpdateService::create(config);
  ASSERT_FALSE(no_endpoints.ok());
  EXPECT_EQ(no_endpoints.error(), no_endpoints_text);
}

TEST(Identity, names_platform_keys_in_order) {
  // The more specific key comes first: the one with the package kind, then the one without it.
  const auto keys = platform_keys({"darwin", "aarch64", "app"});
  EXPECT_EQ(keys[0], "darwin-aarch64-app");
  EXPECT_EQ(keys[1], "darwin-aarch64");
  const Identity host = host_identity();
  EXPECT_EQ(host.target, "linux");
  EXPECT_FALSE(host.arch.empty());
}

}  // namespace
}  // namespace ruvo::updates
