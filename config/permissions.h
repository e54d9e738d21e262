// The compiled-in page permission data: one grant for the main window's service pages,
// composed from the "default" permission sets of the service catalog.
#pragma once

#include <span>
#include <string_view>

#include "base/result.h"
#include "bridge/acl.h"

namespace ruvo::config {

// The one application window; the grant admits calls from its pages only.
inline constexpr const char* main_window_label = "main";

// The permission sets whose union is the grant.
inline constexpr std::string_view granted_sets[] = {
    "core:default", "autostart:default", "opener:default", "window-state:default"};

// One service of the catalog, as written in config/permissions.cpp.
struct CatalogService {
  std::string_view name;  // "core:window", "opener", "window-state", ...
  // Commands that the service's "default" set allows, in the set's order.
  std::span<const std::string_view> default_commands;
  // Commands outside the "default" set.
  std::span<const std::string_view> other_commands;
  // Further members of the "default" set: permissions without commands, or other sets.
  std::span<const std::string_view> extra_default_members;
  bool has_default_set = true;
};

std::span<const CatalogService> catalog_services();

// "core:window" -> "window": the service as it appears in command keys.
std::string_view key_service(std::string_view catalog_name);

// Builds the catalog, then resolves `granted_sets` into the grant table (two entries a key:
// local pages, then `service_origin` + "/*", both from the window "main"), the empty refusal
// and command-scope tables, and the global scopes that the resolved permissions carry.
Result<PermissionData> build_permission_data(std::string_view service_origin);

}  // namespace ruvo::config
