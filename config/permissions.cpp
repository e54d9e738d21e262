/*
 * Builds the permission data that page calls are checked against. Tables of command names become a
 * catalog of permissions and sets per service; a resolver then follows the granted names through
 * nested sets down to single permissions and writes grants, refusals and global scopes. Catalog
 * and results share one `PermissionData`, so the catalog must be complete before resolving starts.
 * A name that the catalog lacks fails the whole build.
 */
#include "config/permissions.h"

#include <array>
#include <set>
#include <string>

#include "config/compiled_config.h"
#include "services/opener/url_opener.h"

namespace ruvo::config {
namespace {

using namespace std::string_view_literals;

// The catalog. Every command of a service gets an "allow-" and a "deny-" permission; the
// commands in a `*_default` list are what the service's "default" set allows, those in a
// `*_other` list exist but stay outside it. The grant is the union of `granted_sets`, so the
// `*_default` lists of the core services, autostart, opener and window-state are exactly what
// the main window's service pages may call; updating, restarting and changing windows are not.

constexpr std::array core_default_members = {
    "core:path:default"sv, "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv, "core:app:default"sv, "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv, "core:tray:default"sv};

// Commands are spelled with underscores, as in a page's call; the permission ids made from them
// use dashes.
constexpr std::array app_default = {
    "bundle_type"sv, "identifier"sv, "name"sv, "register_listener"sv, "remove_listener"sv,
    "version"sv, "platform_version"sv};
// These have permissions in the catalog as well, so a grant can name one directly, for example
// "core:app:allow-app-hide".
constexpr std::array app_other = {
    "app_hide"sv, "app_show"sv, "default_window_icon"sv, "fetch_data_store_identifiers"sv,
    "remove_data_store"sv, "set_app_theme"sv, "set_dock_visibility"sv};

constexpr std::array event_default = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};

constexpr std::array image_default = {"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv,
                                      "size"sv};

constexpr std::array menu_default = {
    "append"sv, "create_default"sv, "get"sv, "insert"sv, "is_checked"sv, "is_enabled"sv,
    "items"sv, "new"sv, "popup"sv, "prepend"sv, "remove"sv, "remove_at"sv, "set_accelerator"sv,
    "set_as_app_menu"sv, "set_as_help_menu_for_nsapp"sv, "set_as_window_menu"sv,
    "set_as_windows_menu_for_nsapp"sv, "set_checked"sv, "set_enabled"sv, "set_icon"sv,
    "set_text"sv, "text"sv};

constexpr std::array path_default = {"basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv,
                                     "join"sv, "normalize"sv, "resolve"sv, "resolve_directory"sv};

constexpr std::array resources_default = {"close"sv};

constexpr std::array tray_default = {
    "get_by_id"sv, "new"sv, "remove_by_id"sv, "set_icon"sv, "set_icon_as_template"sv,
    "set_menu"sv, "set_show_menu_on_left_click"sv, "set_temp_dir_path"sv, "set_title"sv,
    "set_tooltip"sv, "set_visible"sv};

constexpr std::array webview_default = {"get_all_webviews"sv, "internal_toggle_devtools"sv,
                                        "webview_position"sv, "webview_size"sv};
constexpr std::array webview_other = {
    "clear_all_browsing_data"sv, "create_webview"sv, "create_webview_window"sv, "print"sv,
    "reparent"sv, "set_webview_auto_resize"sv, "set_webview_background_color"sv,
    "set_webview_focus"sv, "set_webview_position"sv, "set_webview_size"sv,
    "set_webview_zoom"sv, "webview_close"sv, "webview_hide"sv, "webview_show"sv};

// `internal_toggle_maximize` belongs to the default set, while the plain `toggle_maximize` is in
// the list below and needs a grant of its own.
constexpr std::array window_default = {
    "available_monitors"sv, "current_monitor"sv, "cursor_position"sv, "get_all_windows"sv,
    "inner_position"sv, "inner_size"sv, "internal_toggle_maximize"sv, "is_always_on_top"sv,
    "is_closable"sv, "is_decorated"sv, "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv,
    "is_maximizable"sv, "is_maximized"sv, "is_minimizable"sv, "is_minimized"sv,
    "is_resizable"sv, "is_visible"sv, "monitor_from_point"sv, "outer_position"sv,
    "outer_size"sv, "primary_monitor"sv, "scale_factor"sv, "theme"sv, "title"sv};
constexpr std::array window_other = {
    "center"sv, "close"sv, "create"sv, "destroy"sv, "hide"sv, "maximize"sv, "minimize"sv,
    "request_user_attention"sv, "set_always_on_bottom"sv, "set_always_on_top"sv,
    "set_background_color"sv, "set_badge_count"sv, "set_badge_label"sv, "set_closable"sv,
    "set_content_protected"sv, "set_cursor_grab"sv, "set_cursor_icon"sv,
    "set_cursor_position"sv, "set_cursor_visible"sv, "set_decorations"sv, "set_effects"sv,
    "set_enabled"sv, "set_focus"sv, "set_focusable"sv, "set_fullscreen"sv, "set_icon"sv,
    "set_ignore_cursor_events"sv, "set_max_size"sv, "set_maximizable"sv, "set_min_size"sv,
    "set_minimizable"sv, "set_overlay_icon"sv, "set_position"sv, "set_progress_bar"sv,
    "set_resizable"sv, "set_shadow"sv, "set_simple_fullscreen"sv, "set_size"sv,
    "set_size_constraints"sv, "set_skip_taskbar"sv, "set_theme"sv, "set_title"sv,
    "set_title_bar_style"sv, "set_visible_on_all_workspaces"sv, "show"sv, "start_dragging"sv,
    "start_resize_dragging"sv, "toggle_maximize"sv, "unmaximize"sv, "unminimize"sv};

constexpr std::array autostart_default = {"enable"sv, "disable"sv, "is_enabled"sv};

// The service has no default set, so this command is reached by naming its permission:
// "titlebar-overlay:allow-show-snap-overlay".
constexpr std::array overlay_other = {"show_snap_overlay"sv};

constexpr std::array opener_default = {"open_url"sv, "reveal_item_in_dir"sv};
constexpr std::array opener_other = {"open_path"sv};
// This permission does not come from a command name; `build_catalog` adds it separately, and the
// set could not be resolved without it.
constexpr std::array opener_default_members = {"allow-default-urls"sv};

constexpr std::array process_default = {"exit"sv, "restart"sv};

// A place in a default list grants nothing by itself: the set must also be reached from
// `granted_sets`.
constexpr std::array updater_default = {"check"sv, "download"sv, "install"sv,
                                        "download_and_install"sv};

constexpr std::array window_state_default = {"filename"sv, "restore_state"sv,
                                             "save_window_state"sv};

// The element type is spelled out because an empty list leaves nothing to deduce it from.
constexpr std::array<std::string_view, 0> none{};

// Names must be unique, as the catalog keeps the first entry of a name. "core" has no commands of
// its own: its default set consists of the default sets of the "core:" services, so each member
// listed there needs an entry here.
constexpr std::array services = {
    CatalogService{"autostart", autostart_default, none, none},
    CatalogService{"core", none, none, core_default_members},
    CatalogService{"core:app", app_default, app_other, none},
    CatalogService{"core:event", event_default, none, none},
    CatalogService{"core:image", image_default, none, none},
    CatalogService{"core:menu", menu_default, none, none},
    CatalogService{"core:path", path_default, none, none},
    CatalogService{"core:resources", resources_default, none, none},
    CatalogService{"core:tray", tray_default, none, none},
    CatalogService{"core:webview", webview_default, webview_other, none},
    CatalogService{"core:window", window_default, window_other, none},
    CatalogService{"titlebar-overlay", none, overlay_other, none, /*has_default_set=*/false},
    CatalogService{"opener", opener_default, opener_other, opener_default_members},
    CatalogService{"process", process_default, none, none},
    CatalogService{"updater", updater_default, none, none},
    CatalogService{"window-state", window_state_default, none, none},
};

// Must equal the last part of references such as "core:menu:default", which are looked up under
// this name.
constexpr std::string_view default_set = "default";
// Sets refer to sets of other services; anything deeper than this is a loop in the data.
constexpr int max_set_nesting = 8;

// Joins action and command and turns underscores into dashes: "allow" and "set_icon" give
// "allow-set-icon". Two commands that differ only in that character would share an id.
std::string permission_id(std::string_view action, std::string_view command) {
  std::string id = std::string(action) + "-" + std::string(command);
  for (char& c : id) {
    if (c == '_') c = '-';
  }
  return id;
}

// Sets hold permission names, not the permissions themselves. Nothing here checks that a name
// exists; the resolver finds that out when it follows the set.
ServicePermissions build_service(const CatalogService& service) {
  ServicePermissions built;
  const auto add_command = [&](std::string_view command) {
    const std::string allow = permission_id("allow", command);
    const std::string deny = permission_id("deny", command);
    // The permission keeps the command's own spelling, because the grant key is made from it:
    // "allow-set-icon" of "core:menu" leads to "plugin:menu|set_icon".
    built.permissions.emplace(allow, Permission{.identifier = allow,
                                                .allow_commands = {std::string(command)}});
    built.permissions.emplace(deny, Permission{.identifier = deny,
                                               .deny_commands = {std::string(command)}});
  };
  for (const std::string_view command : service.default_commands) add_command(command);
  for (const std::string_view command : service.other_commands) add_command(command);

  // Without this entry a reference to the service's default set fails as an unknown permission
  // instead of quietly granting nothing.
  if (service.has_default_set) {
    PermissionSet set{.identifier = std::string(default_set)};
    for (const std::string_view command : service.default_commands) {
      set.permissions.push_back(permission_id("allow", command));
    }
    // Members are stored as written: one with a colon names its service, a bare one belongs to
    // this service.
    for (const std::string_view member : service.extra_default_members) {
      set.permissions.emplace_back(member);
    }
    built.sets.emplace(set.identifier, std::move(set));
  }
  return built;
}

std::map<std::string, ServicePermissions, std::less<>> build_catalog() {
  std::map<std::string, ServicePermissions, std::less<>> catalog;
  for (const CatalogService& service : services) {
    catalog.emplace(service.name, build_service(service));
  }
  // "allow-default-urls" carries the URLs that "open_url" may open.
  Permission default_urls{.identifier = "allow-default-urls"};
  // The scope follows the same scheme list that `link_schemes` gives to its other callers.
  for (const std::string& url : link_schemes().url_patterns()) {
    default_urls.scope.allow.push_back({{"url", url}});
  }
  // The loop over `services` has already made the "opener" entry; under a name missing there,
  // operator[] would create a service with this one permission.
  catalog["opener"].permissions.emplace(default_urls.identifier, std::move(default_urls));
  return catalog;
}

// The key has to match the command text of a page call, which carries no "core:": "core:window"
// and "title" give "plugin:window|title".
std::string command_key(std::string_view service, std::string_view command) {
  return "plugin:" + std::string(key_service(service)) + "|" + std::string(command);
}

// Resolves permission and set references into grant and refusal entries and global scopes.
class GrantResolver {
 public:
  // Holds a reference to `data`, reading its catalog and writing its grants, so `data` must
  // outlive the resolver.
  GrantResolver(PermissionData& data, std::vector<GrantEntry> entries)
      : data_(data), entries_(std::move(entries)) {}

  // `reference` is "service:identifier", or a bare identifier of `context_service`.
  Result<> add(std::string_view reference, std::string_view context_service = {},
               int depth = 0) {
    // Two sets that name each other would otherwise recurse until the stack runs out. The first
    // reference has depth 0: "core:default" is at 0, "core:menu:default" at 1 and "allow-popup" at
    // 2, well below the limit.
    if (depth > max_set_nesting) {
      return failure("permission sets nest too deeply at " + std::string(reference));
    }
    std::string_view service = context_service;
    std::string_view identifier = reference;
    // The last colon divides the reference, since service names may contain one:
    // "core:window:allow-title" gives "core:window" and "allow-title". A bare name keeps the
    // context service; at the top level that is empty, so a bare name fails there.
    if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      service = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    const auto found = data_.catalog.find(service);
    if (found == data_.catalog.end()) {
      return failure("unknown permission " + std::string(reference));
    }
    // Sets are searched before permissions, so a set would win over a permission of the same name.
    if (const auto set = found->second.sets.find(identifier); set != found->second.sets.end()) {
      for (const std::string& member : set->second.permissions) {
        // The context passed on is the service of this set, not that of the caller, so its bare
        // members resolve where the set was defined.
        if (auto added = add(member, service, depth + 1); !added) return added;
      }
      return success();
    }
    const auto permission = found->second.permissions.find(identifier);
    if (permission == found->second.permissions.end()) {
      return failure("unknown permission " + std::string(service) + ":" +
                     std::string(identifier));
    }
    return apply(service, permission->second);
  }

 private:
  Result<> apply(std::string_view service, const Permission& permission) {
    // Several sets may lead to the same permission. The second visit does nothing, as the scope
    // lists below are appended to and would gain the same values twice.
    if (!applied_.insert(std::string(service) + ":" + permission.identifier).second) {
      return success();
    }
    const bool scoped = !permission.scope.allow.empty() || !permission.scope.deny.empty();
    const bool has_commands =
        !permission.allow_commands.empty() || !permission.deny_commands.empty();
    // Scopes are stored per service and not per command, so a permission with both has no place
    // for its scope and is an error.
    if (scoped && has_commands) {
      return failure("permission " + permission.identifier + " scopes single commands");
    }
    // Each command gets the same entries, so one resolver serves one combination of origins and
    // windows.
    for (const std::string& command : permission.allow_commands) {
      data_.grants.emplace(command_key(service, command), entries_);
    }
    // A refusal is recorded beside the grants; it does not remove a grant that another permission
    // gave for the same key.
    for (const std::string& command : permission.deny_commands) {
      data_.refusals.emplace(command_key(service, command), entries_);
    }
    // A permission without commands lends its scope to the whole service.
    if (scoped) {
      // Filed under the short name that command keys use, "window" for "core:window". The first
      // scoped permission creates the entry and later ones extend it.
      ScopeValues& scope = data_.global_scopes[std::string(key_service(service))];
      scope.allow.insert(scope.allow.end(), permission.scope.allow.begin(),
                         permission.scope.allow.end());
      scope.deny.insert(scope.deny.end(), permission.scope.deny.begin(),
                        permission.scope.deny.end());
    }
    return success();
  }

  PermissionData& data_;
  std::vector<GrantEntry> entries_;
  // Holds "service:identifier", because different services have permissions with equal
  // identifiers, such as "allow-new" in the image, menu and tray services.
  std::set<std::string> applied_;
};

}  // namespace

std::span<const CatalogService> catalog_services() { return services; }

// "core:window" becomes "window", while "opener" and plain "core" stay as they are. The result is
// a view into the argument and must not outlive its text.
std::string_view key_service(std::string_view catalog_name) {
  constexpr std::string_view core_prefix = "core:";
  if (catalog_name.starts_with(core_prefix)) catalog_name.remove_prefix(core_prefix.size());
  return catalog_name;
}

Result<PermissionData> build_permission_data(std::string_view service_origin) {
  // The wildcard path is appended here, so the origin is expected without a trailing slash.
  RUVO_TRY_VALUE(remote_pattern, UrlPattern::parse(std::string(service_origin) + "/*"));

  // Every granted key: the application's own pages, then the service's pages by pattern,
  // both from the window "main" only.
  std::vector<GrantEntry> entries = {
      GrantEntry{.origin = OriginKind::own_pages, .windows = {main_window_label}},
      GrantEntry{.origin = OriginKind::remote,
                 .remote_pattern = std::move(remote_pattern),
                 .windows = {main_window_label}},
  };

  PermissionData data;
  data.catalog = build_catalog();
  GrantResolver resolver(data, std::move(entries));
  for (const std::string_view set : granted_sets) {
    // The first error ends the build, so partly resolved data is not returned.
    RUVO_TRY(resolver.add(set));
  }
  return data;
}

}  // namespace ruvo::config
