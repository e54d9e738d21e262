// The compiled-in configuration record.
#include <algorithm>

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/compiled_config.h"

#include "compiled_config_fixture.h"

namespace ruvo {
namespace {

using AppConfigTest = testing::CompiledConfigTest;

// The version is kept twice, as parsed numbers and as text, and both have to change together.
TEST_F(AppConfigTest, package_version_is_2_0_2_without_extra_parts) {
  const SemVer& version = config_.package.version;
  EXPECT_EQ(version.to_string(), "2.0.2");
  EXPECT_EQ(version.major, 2u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.patch, 2u);
  EXPECT_TRUE(version.pre_release.empty());
  EXPECT_TRUE(version.build.empty());
  EXPECT_EQ(config_.version, "2.0.2");
}

TEST_F(AppConfigTest, package_information) {
  EXPECT_EQ(config_.product_name, "Ruvo");
  EXPECT_EQ(config_.package.name, config_.product_name);
  EXPECT_EQ(config_.package.description, "Ruvo - AI Legal Assistant Desktop App");
  // The package name is separate from the product name, which package.name repeats.
  EXPECT_EQ(config_.package.package_name, "ruvo-app");
  EXPECT_EQ(config_.package.authors, build::APP_PUBLISHER);
  EXPECT_EQ(config_.identifier, build::APP_IDENTIFIER);
  EXPECT_FALSE(config_.main_executable_name);
}

TEST_F(AppConfigTest, service_settings_hold_only_the_updater) {
  // An assertion, not an expectation: an additional service's settings should stop the test here.
  ASSERT_EQ(config_.service_settings.size(), 1u);
  const nlohmann::json* updater = config_.settings_for("updater");
  ASSERT_NE(updater, nullptr);
  // The inner braces make endpoints a list with one address, not a plain string, and the
  // comparison covers the whole object, so an additional key fails too.
  const nlohmann::json expected = {
      {"endpoints", {std::string(build::UPDATE_ENDPOINT)}},
      {"pubkey", std::string(build::UPDATE_PUBLIC_KEY)},
  };
  EXPECT_EQ(*updater, expected);
  ASSERT_EQ((*updater)["endpoints"].size(), 1u);
  // Lookup is by exact name: "Updater" differs only in case and still finds nothing. An unknown
  // name gives a null pointer, not an empty object.
  for (const std::string_view other : {"opener", "window-state", "autostart", "process",
                                       "titlebar-overlay", "Updater", ""}) {
    EXPECT_EQ(config_.settings_for(other), nullptr) << other;
  }
}

TEST_F(AppConfigTest, frontend_location_is_the_service_origin_with_one_slash) {
  const std::string expected = std::string(build::SERVICE_ORIGIN) + "/";
  EXPECT_EQ(config_.locations.frontend_location.text, expected);
  EXPECT_EQ(config_.locations.development_location.text, expected);
  EXPECT_EQ(build::FRONTEND_URL, expected);
  EXPECT_EQ(build::START_URL, std::string(build::SERVICE_ORIGIN) + "/dashboard");
  EXPECT_TRUE(build::START_URL.starts_with(expected));
}

TEST_F(AppConfigTest, start_url_is_a_local_page) {
  auto start = parse_url(build::START_URL);
  ASSERT_TRUE(start);
  // The start page has to count as one of the program's own pages when measured against the front
  // page's location.
  EXPECT_EQ(call_origin(start.value(), config_.locations.frontend_location).kind, OriginKind::own_pages);
}

TEST_F(AppConfigTest, service_origin_is_https_on_the_service_host) {
  const std::string origin(build::SERVICE_ORIGIN);
  // Only the beginning is compared, because a development port may follow the host. When no such
  // port is set, the origin has to be the scheme and the host with nothing after them.
  EXPECT_TRUE(origin.starts_with("https://" + std::string(build::SERVICE_HOST)));
  EXPECT_FALSE(origin.ends_with("/"));
  EXPECT_EQ(config_.locations.frontend_location.host, build::SERVICE_HOST);
  EXPECT_EQ(config_.locations.frontend_location.path, "/");
  if (build::DEV_SERVICE_PORT.empty()) {
    EXPECT_EQ(origin, "https://" + std::string(build::SERVICE_HOST));
  }
}

TEST_F(AppConfigTest, default_window_icon_is_32_by_32_rgba) {
  ASSERT_TRUE(config_.default_window_icon);
  const WindowIcon& icon = *config_.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels of 4 bytes each make 4096. The assertion also protects the indexing below,
  // whose highest offset is (31 × 32 + 31) × 4 + 3 = 4095.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // A drawn mark: opaque pixels in the middle, transparent corners.
  const auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  // The centre pixel's alpha is at (16 × 32 + 16) × 4 + 3 = 2115; the corners are the first and
  // the last pixel of the buffer.
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
}

TEST_F(AppConfigTest, no_local_page_file_exists) {
  // Covers the empty path, the usual index names with and without a slash, a path that climbs out
  // of the folder, and an icon name that bundle_icons does list. None of them may yield a file.
  for (const std::string_view path : {"", "/", "index.html", "/index.html", "../etc/passwd",
                                      "icons/32x32.png"}) {
    EXPECT_FALSE(config_.local_page_file(path)) << path;
  }
}

TEST_F(AppConfigTest, declares_no_window_and_no_page_features) {
  EXPECT_TRUE(config_.app.declared_windows.empty());
  EXPECT_FALSE(config_.app.tray_icon_declared);
  EXPECT_FALSE(config_.app.global_page_api);
  EXPECT_FALSE(config_.app.private_platform_api);
  const SecuritySettings& security = config_.security;
  // Unset options and empty lists are checked one by one, so a setting that gains a value in the
  // configuration shows up here by name.
  EXPECT_FALSE(security.content_security_policy);
  EXPECT_FALSE(security.dev_content_security_policy);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.asset_protocol);
  EXPECT_TRUE(security.asset_protocol_scope.empty());
  EXPECT_FALSE(security.isolation_layer);
  EXPECT_TRUE(security.extra_headers.empty());
  EXPECT_TRUE(security.declared_grants.empty());
}

TEST_F(AppConfigTest, bundle_icons_in_order) {
  // Vectors compare element by element, so a changed order fails as well as a missing or
  // additional icon.
  EXPECT_EQ(config_.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST_F(AppConfigTest, update_public_key_is_a_minisign_key_file_in_base64) {
  // 152 characters are 38 full groups of four, so the text has a valid length for padded base64.
  EXPECT_EQ(build::UPDATE_PUBLIC_KEY.size(), 152u);
  // base64 of "untrusted comment:", the first line of every minisign key file.
  EXPECT_TRUE(build::UPDATE_PUBLIC_KEY.starts_with("dW50cnVzdGVkIGNvbW1lbnQ6"));
}

}  // namespace
}  // namespace ruvo
