// The "app" and "resources" services' page commands, and the refusal of the commands that
// would build native menus, tray icons and images from a page, which this platform lacks.
#pragma once

#include <string>
#include <string_view>

#include "platform/acl.h"
#include "platform/dispatch.h"

namespace ruvo {

// This platform layer's own version, which pages may ask for.
inline constexpr std::string_view platform_version = "1.0.0";

struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
  std::string bundle_type;
};

// "plugin:app|" version, name, identifier, bundle_type and platform_version.
void add_app_info_commands(CommandDispatch& dispatch, AppIdentity identity);

// "plugin:resources|close" ({rid}): pages hold no resources here, so every id is unknown.
void add_resources_commands(CommandDispatch& dispatch);

// The services whose commands build native objects from a page.
inline constexpr std::string_view unbuilt_services[] = {"menu", "tray", "image"};

// The failure a page gets for such a command, naming it.
std::string unbuilt_command_text(std::string_view key);

// Answers every granted command of `unbuilt_services` with `unbuilt_command_text`.
void add_unbuilt_service_commands(CommandDispatch& dispatch, const PermissionData& permissions);

}  // namespace ruvo
