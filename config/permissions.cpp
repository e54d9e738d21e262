#include "config/permissions.h"

#include <string>

namespace ruvo::config {
namespace {

using namespace std::string_view_literals;

// What the main window's service pages may call, per service, as "plugin:<service>|<command>".
constexpr std::array app_granted = {
    "bundle_type"sv, "identifier"sv, "name"sv, "register_listener"sv, "remove_listener"sv,
    "version"sv, "platform_version"sv};
constexpr std::array autostart_granted = {"disable"sv, "enable"sv, "is_enabled"sv};
constexpr std::array event_granted = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
constexpr std::array image_granted = {"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array menu_granted = {
    "append"sv, "create_default"sv, "get"sv, "insert"sv, "is_checked"sv, "is_enabled"sv,
    "items"sv, "new"sv, "popup"sv, "prepend"sv, "remove"sv, "remove_at"sv, "set_accelerator"sv,
    "set_as_app_menu"sv, "set_as_help_menu_for_nsapp"sv, "set_as_window_menu"sv,
    "set_as_windows_menu_for_nsapp"sv, "set_checked"sv, "set_enabled"sv, "set_icon"sv,
    "set_text"sv, "text"sv};
constexpr std::array opener_granted = {"open_url"sv, "reveal_item_in_dir"sv};
constexpr std::array path_granted = {"basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv,
                                     "join"sv, "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array resources_granted = {"close"sv};
constexpr std::array tray_granted = {
    "get_by_id"sv, "new"sv, "remove_by_id"sv, "set_icon"sv, "set_icon_as_template"sv,
    "set_menu"sv, "set_show_menu_on_left_click"sv, "set_temp_dir_path"sv, "set_title"sv,
    "set_tooltip"sv, "set_visible"sv};
constexpr std::array webview_granted = {"get_all_webviews"sv, "internal_toggle_devtools"sv,
                                        "webview_position"sv, "webview_size"sv};
constexpr std::array window_state_granted = {"filename"sv, "restore_state"sv,
                                             "save_window_state"sv};
constexpr std::array window_granted = {
    "available_monitors"sv, "current_monitor"sv, "cursor_position"sv, "get_all_windows"sv,
    "inner_position"sv, "inner_size"sv, "internal_toggle_maximize"sv, "is_always_on_top"sv,
    "is_closable"sv, "is_decorated"sv, "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv,
    "is_maximizable"sv, "is_maximized"sv, "is_minimizable"sv, "is_minimized"sv,
    "is_resizable"sv, "is_visible"sv, "monitor_from_point"sv, "outer_position"sv,
    "outer_size"sv, "primary_monitor"sv, "scale_factor"sv, "theme"sv, "title"sv};

// Commands that exist but stay out of reach of pages: updating, restarting, changing windows.
constexpr std::array updater_refused = {"check"sv, "download"sv, "download_and_install"sv,
                                        "install"sv};
constexpr std::array process_refused = {"exit"sv, "restart"sv};
constexpr std::array overlay_refused = {"show_snap_overlay"sv};
constexpr std::array opener_refused = {"open_path"sv};
constexpr std::array app_refused = {
    "app_hide"sv, "app_show"sv, "default_window_icon"sv, "fetch_data_store_identifiers"sv,
    "remove_data_store"sv, "set_app_theme"sv, "set_dock_visibility"sv};
constexpr std::array webview_refused = {
    "clear_all_browsing_data"sv, "create_webview"sv, "create_webview_window"sv, "print"sv,
    "reparent"sv, "set_webview_auto_resize"sv, "set_webview_background_color"sv,
    "set_webview_focus"sv, "set_webview_position"sv, "set_webview_size"sv,
    "set_webview_zoom"sv, "webview_close"sv, "webview_hide"sv, "webview_show"sv};
constexpr std::array window_refused = {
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

constexpr std::array granted = {
    ServiceCommands{"app", app_granted},
    ServiceCommands{"autostart", autostart_granted},
    ServiceCommands{"event", event_granted},
    ServiceCommands{"image", image_granted},
    ServiceCommands{"menu", menu_granted},
    ServiceCommands{"opener", opener_granted},
    ServiceCommands{"path", path_granted},
    ServiceCommands{"resources", resources_granted},
    ServiceCommands{"tray", tray_granted},
    ServiceCommands{"webview", webview_granted},
    ServiceCommands{"window-state", window_state_granted},
    ServiceCommands{"window", window_granted},
};

constexpr std::array refused = {
    ServiceCommands{"updater", updater_refused},
    ServiceCommands{"process", process_refused},
    ServiceCommands{"titlebar-overlay", overlay_refused},
    ServiceCommands{"opener", opener_refused},
    ServiceCommands{"app", app_refused},
    ServiceCommands{"webview", webview_refused},
    ServiceCommands{"window", window_refused},
};

}  // namespace

std::span<const ServiceCommands> granted_commands() { return granted; }
std::span<const ServiceCommands> refused_commands() { return refused; }

}  // namespace ruvo::config

namespace ruvo::config {
namespace {

std::string command_key(std::string_view service, std::string_view command) {
  return "plugin:" + std::string(service) + "|" + std::string(command);
}

ScopeValues opener_default_urls() {
  ScopeValues scope;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    scope.allow.push_back({{"url", url}});
  }
  return scope;
}

}  // namespace

Result<PermissionData> build_permission_data(std::string_view service_origin) {
  auto remote_pattern = UrlPattern::parse(std::string(service_origin) + "/*");
  if (!remote_pattern) return std::move(remote_pattern).take_error();

  // Every granted key: the application's own pages, then the service's pages by pattern,
  // both from the window "main" only.
  const std::vector<GrantEntry> entries = {
      GrantEntry{.origin = OriginKind::local, .windows = {"main"}},
      GrantEntry{.origin = OriginKind::remote,
                 .remote_pattern = std::move(remote_pattern).value(),
                 .windows = {"main"}},
  };

  PermissionData data;
  for (const ServiceCommands& service : granted_commands()) {
    for (const std::string_view command : service.commands) {
      data.grants.emplace(command_key(service.service, command), entries);
    }
  }
  data.global_scopes.emplace("opener", opener_default_urls());
  return data;
}

}  // namespace ruvo::config
