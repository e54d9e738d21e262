// The compiled-in configuration record of an application on this platform. The values are
// the application's own (config/ assembles them); the platform and its services read them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "platform/image.h"
#include "base/url.h"
#include "bridge/acl.h"

namespace ruvo {

// The names of the platform services, as the configuration's service settings are keyed.
namespace service_names {
inline constexpr const char* title_bar_overlay = "titlebar-overlay";
inline constexpr const char* window_geometry = "window-state";
inline constexpr const char* url_opener = "opener";
inline constexpr const char* updater = "updater";
inline constexpr const char* process = "process";
inline constexpr const char* launch_at_login = "autostart";
}  // namespace service_names

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // row by row from the top, 4 bytes a pixel
};

inline Image image_of(const WindowIcon& icon) {
  return Image{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
}

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppSettings {
  std::vector<std::string> declared_windows;  // windows the platform creates at start-up
  bool tray_icon_declared = false;
  bool global_page_api = false;
  bool private_platform_api = false;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  std::vector<std::string> asset_protocol_scope;
  bool isolation_layer = false;
  std::map<std::string, std::string> extra_headers;
  std::vector<std::string> declared_grants;
};

struct FrontendLocations {
  ParsedUrl frontend_location;
  ParsedUrl development_location;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_executable_name;
  std::string bundle_type;  // how the program was packaged: "deb", "app", ...
  AppSettings app;
  SecuritySettings security;
  FrontendLocations locations;
  std::vector<std::string> bundle_icons;
  std::map<std::string, nlohmann::json, std::less<>> service_settings;
  PackageInfo package;
  std::optional<WindowIcon> default_window_icon;
  // The same picture at its largest, for what is drawn larger than the window icon.
  std::optional<WindowIcon> largest_icon;
  PermissionData permissions;

  // The settings object of a service, or nullptr.
  const nlohmann::json* settings_for(std::string_view service) const {
    const auto found = service_settings.find(service);
    return found == service_settings.end() ? nullptr : &found->second;
  }
  // Pages served from inside the program: there are none.
  std::optional<std::span<const std::uint8_t>> local_page_file(std::string_view) const {
    return std::nullopt;
  }
};

}  // namespace ruvo
