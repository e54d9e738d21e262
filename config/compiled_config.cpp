/*
 * Assembles the application's configuration from build constants and provides the list of link
 * schemes. The steps that can fail come first, so a bad constant returns an error before the
 * configuration is filled in. Building the permissions also reads `link_schemes`, which therefore
 * must not depend on the finished configuration.
 */
#include "config/compiled_config.h"

#include "config/build_settings.h"
#include "config/default_icon.h"
#include "config/largest_icon.h"
#include "config/permissions.h"

namespace ruvo::config {
namespace {

Result<ParsedUrl> parse_location(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return failure("invalid frontend location " + std::string(text) + ": " + url.error());
  return url;
}

// The explicit array keeps the single endpoint a one-element list.
nlohmann::json updater_settings() {
  return {{"endpoints", nlohmann::json::array({std::string(build::UPDATE_ENDPOINT)})},
          {"pubkey", std::string(build::UPDATE_PUBLIC_KEY)}};
}

}  // namespace

Result<AppConfig> compiled_config() {
  RUVO_TRY_VALUE(frontend, parse_location(build::FRONTEND_URL));
  auto version = parse_semver(build::APP_VERSION);
  if (!version) return failure("invalid version " + std::string(build::APP_VERSION) + ": " +
                               version.error());
  RUVO_TRY_VALUE(permissions, build_permission_data(build::SERVICE_ORIGIN));

  AppConfig config;
  config.product_name = product_name;
  config.version = build::APP_VERSION;
  config.identifier = build::APP_IDENTIFIER;
  config.bundle_type = build::BUNDLE_KIND;
  // Both locations are the same; the copy has to come before the move on the next line.
  config.locations.frontend_location = frontend;
  config.locations.development_location = std::move(frontend);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.service_settings.emplace(service_names::updater, updater_settings());
  // Takes the name from `config`, so `product_name` must be set by now.
  config.package = PackageInfo{
      .name = config.product_name,
      .version = std::move(version).value(),
      .authors = build::APP_PUBLISHER,
      .description = package_description,
      .package_name = package_name,
  };
  // Width and height share one constant, matching an array of 32 * 32 * 4 = 4096 bytes.
  config.default_window_icon =
      WindowIcon{default_icon_size, default_icon_size, default_icon_rgba};
  config.largest_icon = WindowIcon{largest_icon_size, largest_icon_size, largest_icon_rgba};
  config.permissions = std::move(permissions);
  return config;
}

// The list is built on the first call, which the language makes thread-safe, and the reference
// stays valid afterwards.
const LinkSchemes& link_schemes() {
  // The configure step has checked the list, so it always parses.
  static const LinkSchemes schemes = [] {
    auto extra = parse_link_schemes(build::EXTRA_LINK_SCHEMES);
    // This function cannot report an error, so a refused list falls back to the
    // default-constructed schemes.
    if (!extra) return LinkSchemes();
    auto checked = LinkSchemes::with_extra(extra.value());
    return checked ? std::move(checked).value() : LinkSchemes();
  }();
  return schemes;
}

}  // namespace ruvo::config
