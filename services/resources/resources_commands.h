// The "resources" service, and the refusal of the "menu", "tray" and "image" services, whose
// commands would build native objects from a page: pages build none here, so they hold no
// resources either.
#pragma once

#include <string>
#include <string_view>

#include "bridge/acl.h"
#include "bridge/dispatch.h"

namespace ruvo {

// The services whose commands build native objects from a page.
inline constexpr std::string_view unbuilt_services[] = {"menu", "tray", "image"};

// The failure a page gets for such a command, naming it.
std::string unbuilt_command_text(std::string_view key);

// Registers "plugin:resources|close" ({rid}), for which every id is unknown, and answers every
// granted command of `unbuilt_services` with `unbuilt_command_text`.
void add_resources_commands(CommandDispatch& dispatch, const PermissionData& permissions);

}  // namespace ruvo
