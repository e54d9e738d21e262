// The compiled-in page permission data: one grant for the main window's service pages.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/acl.h"
#include "platform/result.h"

namespace ruvo::config {

struct ServiceCommands {
  std::string_view service;  // as in the key: "window", "window-state", ...
  std::span<const std::string_view> commands;
};

// The granted commands, per service; every key gets the same two grant entries.
std::span<const ServiceCommands> granted_commands();
// Commands that exist but that pages may not call.
std::span<const ServiceCommands> refused_commands();

// Builds the grant table, the empty refusal and command-scope tables, the opener's global scope
// and the catalog; `service_origin` is the origin of the web service's pages.
Result<PermissionData> build_permission_data(std::string_view service_origin);

}  // namespace ruvo::config
