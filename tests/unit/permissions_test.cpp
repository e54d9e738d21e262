// The page permission data and its decision, against the lists the grant must match.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/acl.h"
#include "bridge/dispatch.h"
#include "config/compiled_config.h"
#include "config/permissions.h"
#include "compiled_config_fixture.h"
#include "service_shapes.h"
#include "tests/support/fake_app.h"

namespace ruvo {
namespace {

using Lists = std::map<std::string, std::vector<std::string>>;

// What the main window's service pages may call, per service (96 commands).
const Lists granted_lists = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "version", "platform_version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
              "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
              "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
              "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title",
              "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                 "webview_size"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                "is_resizable", "is_visible", "monitor_from_point", "outer_position",
                "outer_size", "primary_monitor", "scale_factor", "theme", "title"}},
};

// Commands that exist and are registered but that pages may not call (79 commands).
const Lists refused_lists = {
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"process", {"exit", "restart"}},
    {"titlebar-overlay", {"show_snap_overlay"}},
    {"opener", {"open_path"}},
    {"app", {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
             "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"webview", {"clear_all_browsing_data", "create_webview", "create_webview_window", "print",
                 "reparent", "set_webview_auto_resize", "set_webview_background_color",
                 "set_webview_focus", "set_webview_position", "set_webview_size",
                 "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
    {"window", {"center", "close", "create", "destroy", "hide", "maximize", "minimize",
                "request_user_attention", "set_always_on_bottom", "set_always_on_top",
                "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
                "set_content_protected", "set_cursor_grab", "set_cursor_icon",
                "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
                "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
                "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
                "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
                "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
                "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
                "set_title_bar_style", "set_visible_on_all_workspaces", "show",
                "start_dragging", "start_resize_dragging", "toggle_maximize", "unmaximize",
                "unminimize"}},
};

// Turns the lists into the keys used by the permission data, so {"event", {"emit"}} becomes
// "plugin:event|emit". The result is a vector, which keeps duplicates; callers check its size
// before or beside turning it into a set.
std::vector<std::string> keys_of(const Lists& lists) {
  std::vector<std::string> keys;
  for (const auto& [service, commands] : lists) {
    for (const auto& command : commands) keys.push_back("plugin:" + service + "|" + command);
  }
  return keys;
}

// A page the platform serves from inside the program, on its own address.
std::string platform_page(std::string_view host = local_page_host) {
  // The default host is the one that counts as the program's own. Tests pass another host to get
  // an address with the right scheme that must still be refused.
  return std::string(local_page_scheme) + "://" + std::string(host) + "/index.html";
}

// Asks for decisions on the data in config_. Both helpers read it at the time of the call, so a
// derived fixture that replaces its fields changes what they decide.
class PermissionsTest : public testing::CompiledConfigTest {
 protected:
  const PermissionData& data() const { return config_.permissions; }

  CallOrigin origin_of(const std::string& page_url) const {
    auto url = parse_url(page_url);
    // A non-fatal check, since the fatal ones return without a value and cannot be used in a
    // function that returns something. The empty ParsedUrl below lets the call finish after a
    // failed parse.
    EXPECT_TRUE(url) << page_url;
    return call_origin(url ? url.value() : ParsedUrl{}, config_.locations.frontend_location);
  }

  bool admitted(const std::string& key, const std::string& window, const std::string& page) {
    // The same label is passed for the window and for the webview, as for a window with a single
    // page. The test with differing labels calls decide_access itself.
    return decide_access(data(), key, window, window, origin_of(page)).has_value();
  }
};

// The decision against each service shape: the one built, and a development- and a
// production-shaped one, each with the frontend location and the grant made for it.
class PermissionDecision : public PermissionsTest,
                           public ::testing::WithParamInterface<testing::ServiceShape> {
 protected:
  void SetUp() override {
    // Must run before the assignments below, so that the service shape has the last word on
    // config_.
    PermissionsTest::SetUp();
    auto frontend = parse_url(service().frontend_url());
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-replaced configuration.
    ASSERT_TRUE(frontend) << frontend.error();
    config_.locations.frontend_location = std::move(frontend).value();
    // The grant has to be made for the same service as the frontend location above. With a
    // mismatch, the local and the remote entry of a grant would speak of different sites.
    auto permissions = config::build_permission_data(service().origin);
    ASSERT_TRUE(permissions) << permissions.error();
    config_.permissions = std::move(permissions).value();
  }

  const testing::ServiceShape& service() const { return GetParam(); }
  // The port in use even when the address leaves it out, which is 443 for plain https.
  int service_port() const { return config_.locations.frontend_location.effective_port(); }
  // Writes the port out even when it is the default one, and so differs in text from an origin
  // without a port although it names the same place.
  std::string with_port(int port) const { return service().host + ":" + std::to_string(port); }
};

// Each TEST_P of this fixture runs once per service shape, so its expectations have to be built
// from service() and not from one fixed address.
INSTANTIATE_TEST_SUITE_P(Services, PermissionDecision,
                         ::testing::ValuesIn(testing::service_shapes()),
                         testing::service_shape_name);

TEST_F(PermissionsTest, grant_holds_exactly_the_listed_keys) {
  std::set<std::string> actual;
  for (const auto& [key, entries] : data().grants) actual.insert(key);
  const auto listed = keys_of(granted_lists);
  // Counted on the vector, because a command listed twice would vanish in the set comparison
  // below.
  EXPECT_EQ(listed.size(), 96u);
  EXPECT_EQ(actual, std::set<std::string>(listed.begin(), listed.end()));
}

// The order of the two entries matters: the remote pattern test takes index 1 for the remote one.
TEST_P(PermissionDecision, every_grant_has_a_local_then_a_remote_entry_for_main) {
  const std::string remote_pattern = service().origin + "/*";
  for (const auto& [key, entries] : data().grants) {
    SCOPED_TRACE(key);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].origin, OriginKind::own_pages);
    EXPECT_FALSE(entries[0].remote_pattern);
    EXPECT_EQ(entries[1].origin, OriginKind::remote);
    // Also fatal, as the pattern is dereferenced next.
    ASSERT_TRUE(entries[1].remote_pattern);
    EXPECT_EQ(entries[1].remote_pattern->text(), remote_pattern);
    for (const GrantEntry& entry : entries) {
      EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
      // The grant names windows and leaves webviews empty, so it is the window label that admits a
      // call.
      EXPECT_TRUE(entry.webviews.empty());
      EXPECT_FALSE(entry.scope_id);
    }
  }
}

// With no refusals, a command is kept from pages by being absent from the grant. With no command
// scopes, the opener's address limits can come from the global table alone.
TEST_F(PermissionsTest, other_tables_hold_only_the_opener_scope) {
  EXPECT_TRUE(data().refusals.empty());
  EXPECT_TRUE(data().command_scopes.empty());
  EXPECT_FALSE(data().own_commands_declared);
  ASSERT_EQ(data().global_scopes.size(), 1u);
  const ScopeValues& opener = data().global_scopes.at("opener");
  const std::vector<nlohmann::json> urls = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  // Compared as a list, so the order of the four patterns is pinned too.
  EXPECT_EQ(opener.allow, urls);
  EXPECT_TRUE(opener.deny.empty());
}

TEST_P(PermissionDecision, admits_every_granted_key_from_main_on_service_and_local_pages) {
  const std::string& origin = service().origin;
  // Includes the bare origin without a slash, and addresses with broken escapes such as "%zz" or a
  // lone "%". Those must not cost a service page its access.
  const std::vector<std::string> pages = {
      service().start_url(), origin + "/", origin,
      origin + "/matters/42?tab=notes#top", origin + "/a%zz?q=100%&name=art%EDculo#frag%",
      platform_page()};
  // 96 keys on 6 pages make 576 decisions for each service shape.
  for (const std::string& key : keys_of(granted_lists)) {
    for (const std::string& page : pages) {
      EXPECT_TRUE(admitted(key, "main", page)) << key << " from " << page;
    }
  }
}

// The start page fits both entries of the grant, the local one by its origin and the remote one by
// its pattern. The decision returns just the local entry.
TEST_P(PermissionDecision, a_service_page_is_admitted_by_its_local_entry) {
  const auto grants = decide_access(data(), "plugin:window|title", "main", "main",
                                    origin_of(service().start_url()));
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 1u);
  EXPECT_EQ(grants->front()->origin, OriginKind::own_pages);
}

TEST_P(PermissionDecision, refuses_other_windows_and_foreign_pages) {
  const std::string start = service().start_url();
  const std::string& host = service().host;
  // Unlike the host, the authority can carry a port. The cases use it where the port must be
  // right, so that another part of the address is the reason for the refusal.
  const std::string authority = service().authority();
  // The first four cases spoil the window label and keep a good page; the others keep "main" and
  // spoil the page. Text before an "@" is user information, so an address that begins with the
  // service's authority can still lead to evil.example.
  const struct {
    std::string window;
    std::string page;
  } cases[] = {
      {"settings", start},
      {"Main", start},
      {"main ", start},
      {"", start},
      {"main", "http://localhost:8080/"},
      {"main", "https://example.com/dashboard"},
      {"main", "https://sub." + authority + "/dashboard"},
      {"main", "https://" + host + "evil.example/dashboard"},
      {"main", "https://" + host + ".evil.example/dashboard"},
      {"main", "https://" + authority + "@evil.example/dashboard"},
      {"main", "https://" + host + ":secret@evil.example/dashboard"},
      {"main", "http://" + authority + "/dashboard"},
      {"main", "https://" + with_port(service_port() + 1) + "/dashboard"},
      {"main", "wss://" + authority + "/"},
      {"main", platform_page("elsewhere")},
      {"main", "file:///dashboard"},
  };
  for (const std::string& key : keys_of(granted_lists)) {
    for (const auto& [window, page] : cases) {
      EXPECT_FALSE(admitted(key, window, page)) << key << " from " << window << " on " << page;
    }
  }
}

TEST_P(PermissionDecision, webview_label_alone_does_not_admit) {
  // The window comes before the webview in the argument list. Both are plain strings, so swapping
  // them would compile and turn this into a call from "main".
  EXPECT_FALSE(decide_access(data(), "plugin:window|title", "other", "main",
                             origin_of(service().start_url())));
}

TEST_P(PermissionDecision, refuses_every_command_left_out_of_the_grant_with_the_acl_text) {
  // Built inside the test, after SetUp has put the service shape's grant and location in place.
  CommandDispatch dispatch(config_.permissions, config_.locations.frontend_location);
  const auto refused = keys_of(refused_lists);
  // Guards against an emptied or shortened list, with which the loop would pass while checking
  // less.
  ASSERT_EQ(refused.size(), 79u);
  for (const std::string& key : refused) {
    // Window and page are both good ones, so the missing grant is what remains as the reason for
    // the refusal.
    testing::RecordedCall call(key, nlohmann::json::object(), "main", service().start_url());
    dispatch.dispatch(call.call);
    ASSERT_TRUE(call.answered()) << key;
    EXPECT_FALSE(call.answer.get().ok);
    // The text holds the full key, for example "Command plugin:process|exit not allowed by ACL".
    // This test adds no commands to the table, so the text cannot come from a handler.
    EXPECT_EQ(call.answer.get().value, "Command " + key + " not allowed by ACL");
  }
}

TEST_P(PermissionDecision, origin_rule_compares_scheme_host_and_port_only) {
  const std::string& host = service().host;
  std::string upper_host = host;
  // Takes unsigned char because std::toupper is undefined for negative values, which a plain char
  // can hold.
  std::ranges::transform(upper_host, upper_host.begin(), [](unsigned char c) {
    return static_cast<char>(std::toupper(c));
  });
  const int port = service_port();
  // User information and the letter case of the host make no difference. For a service on port
  // 443, ":443" written out is still its own page, while ":444" is remote. The local page address
  // needs both its scheme and its exact host: changing either makes it remote.
  const struct {
    std::string page;
    OriginKind expected;
  } cases[] = {
      {service().start_url(), OriginKind::own_pages},
      {"https://" + with_port(port) + "/any/path?q=1#f", OriginKind::own_pages},
      {"https://user:secret@" + service().authority() + "/", OriginKind::own_pages},
      {"https://" + upper_host + (port == 443 ? "" : ":" + std::to_string(port)) + "/",
       OriginKind::own_pages},
      {platform_page(), OriginKind::own_pages},
      // Path, query and fragment play no part, whatever escapes they hold.
      {service().origin + "/informe?q=100%", OriginKind::own_pages},
      {service().origin + "/a%zz#frag%", OriginKind::own_pages},
      {service().origin + "/buscar?name=art%EDculo", OriginKind::own_pages},
      {service().origin + "/%00", OriginKind::own_pages},
      {"https://evil.example/?q=100%#" + host, OriginKind::remote},
      {"https://evil.example/a%zz?name=art%EDculo", OriginKind::remote},
      {"https://" + with_port(port + 1) + "/", OriginKind::remote},
      {"http://" + with_port(port) + "/", OriginKind::remote},
      {"http://" + host + "/", OriginKind::remote},
      {"https://" + host + ":80/", OriginKind::remote},
      {"other://" + std::string(local_page_host) + "/index.html", OriginKind::remote},
      {platform_page(std::string(local_page_host) + ".evil"), OriginKind::remote},
  };
  for (const auto& [page, expected] : cases) {
    EXPECT_EQ(origin_of(page).kind, expected) << page;
  }
}

TEST_P(PermissionDecision, remote_pattern_matches_service_pages_on_the_service_port_only) {
  // Index 1 is the remote entry. The grants are built alike, so one key is enough to check the
  // pattern.
  const UrlPattern& pattern = *data().grants.at("plugin:window|title")[1].remote_pattern;
  const std::string& origin = service().origin;
  const std::string& host = service().host;
  // The service's authority inside a fragment of another site must not match, so the pattern has
  // to be held against the parts of the address and not searched for in its text.
  const struct {
    std::string url;
    bool matches;
  } cases[] = {
      {service().start_url(), true},
      {origin + "/", true},
      {origin + "/a/b?c=d#e", true},
      // The default port may also be written out.
      {"https://" + with_port(service_port()) + "/a", true},
      {origin + "/a%zz?q=100%#frag%", true},
      {origin + "/buscar?name=art%EDculo", true},
      {origin + "/%00?%00#%00", true},
      {"https://evil.example/a%zz?q=100%#" + service().authority(), false},
      {"https://" + with_port(service_port() + 1) + "/", false},
      {"http://" + service().authority() + "/", false},
      {"https://sub." + service().authority() + "/", false},
      {"https://" + host + "x.example/", false},
  };
  for (const auto& [url, matches] : cases) {
    auto parsed = parse_url(url);
    ASSERT_TRUE(parsed) << url;
    EXPECT_EQ(pattern.matches(parsed.value()), matches) << url;
    // Whatever the remote entry admits, the local entry admits as well.
    if (matches) {
      // Checked in one direction only: the program's own local pages are admitted by the local
      // entry without fitting this pattern.
      EXPECT_EQ(origin_of(url).kind, OriginKind::own_pages) << url;
    }
  }
}

TEST_P(PermissionDecision, opener_scope_admits_web_mail_and_phone_urls_only) {
  // The scope check takes the entries that admitted the call, so the decision has to come first
  // and has to succeed.
  const auto grants = decide_access(data(), "plugin:opener|open_url", "main", "main",
                                    origin_of(service().start_url()));
  ASSERT_TRUE(grants);
  for (const std::string url : {"https://example.org/contract.pdf", "http://example.org/",
                                "mailto:someone@example.org", "tel:+34911234567"}) {
    EXPECT_TRUE(check_open_url_scope(data(), *grants, url)) << url;
  }
  for (const std::string& url : std::vector<std::string>{
           "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", platform_page(),
           "data:text/html,hi", "smb://share/x", "/usr/bin/xterm", "-https://example.org/",
           "httpsx://a"}) {
    const auto checked = check_open_url_scope(data(), *grants, url);
    ASSERT_FALSE(checked) << url;
    EXPECT_TRUE(checked.error().starts_with("Not allowed to open url ")) << checked.error();
    // The address is repeated in the text exactly as it was asked for.
    EXPECT_EQ(checked.error(), "Not allowed to open url " + url);
  }
}

// The catalog the grant was composed from.

const config::CatalogService* find_service(std::string_view name) {
  // Walks the source table that lists services and their commands, not the catalog inside
  // PermissionData. An unknown name gives a null pointer.
  for (const auto& service : config::catalog_services()) {
    if (service.name == name) return &service;
  }
  return nullptr;
}

// The commands that a set allows, following references to other services' sets.
void collect_allowed(const PermissionData& data, const std::string& service,
                     const std::string& set, std::set<std::string>& keys) {
  // The lookups use at(), so a name that leads nowhere throws and fails the test instead of being
  // skipped. Sets must not refer back to one another, as nothing else ends the recursion.
  const ServicePermissions& entry = data.catalog.at(service);
  for (const std::string& member : entry.sets.at(set).permissions) {
    // Splits at the last colon because service names can hold one themselves: "core:path:default"
    // means the set "default" of "core:path". A member without a colon is a permission of this
    // same service.
    if (const auto colon = member.rfind(':'); colon != std::string::npos) {
      collect_allowed(data, member.substr(0, colon), member.substr(colon + 1), keys);
      continue;
    }
    // A permission without commands, such as "allow-default-urls", adds no key.
    for (const std::string& command : entry.permissions.at(member).allow_commands) {
      // key_service gives the service name as used in keys, so commands of "core:window" appear
      // under "plugin:window|".
      keys.insert("plugin:" + std::string(config::key_service(service)) + "|" + command);
    }
  }
}

TEST_F(PermissionsTest, catalog_has_the_sixteen_services) {
  std::vector<std::string> names;
  for (const auto& [name, service] : data().catalog) names.push_back(name);
  // Compared as a list, so the order in which the catalog is walked counts as well as the names.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "autostart", "core", "core:app", "core:event", "core:image", "core:menu",
                       "core:path", "core:resources", "core:tray", "core:webview",
                       "core:window", "opener", "process", "titlebar-overlay", "updater",
                       "window-state"}));
}

TEST_F(PermissionsTest, every_command_has_an_allow_and_a_deny_permission) {
  std::set<std::string> catalog_keys;
  for (const auto& [name, service] : data().catalog) {
    for (const auto& [id, permission] : service.permissions) {
      SCOPED_TRACE(name + ":" + id);
      EXPECT_EQ(id, permission.identifier);
      // The one permission that carries addresses instead of a command. It has no deny
      // counterpart, so it is checked here and skipped for the rules below.
      if (id == "allow-default-urls") {
        EXPECT_EQ(name, "opener");
        EXPECT_TRUE(permission.allow_commands.empty() && permission.deny_commands.empty());
        EXPECT_EQ(permission.scope.allow.size(), 4u);
        continue;
      }
      // Anything that does not start with "allow-" is treated as a deny permission; the identifier
      // check below fails if it is neither.
      const bool allow = id.starts_with("allow-");
      const auto& commands = allow ? permission.allow_commands : permission.deny_commands;
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_TRUE((allow ? permission.deny_commands : permission.allow_commands).empty());
      std::string expected_id = (allow ? "allow-" : "deny-") + commands[0];
      // Identifiers use hyphens where commands use underscores, so "set_icon" belongs to
      // "allow-set-icon" and "deny-set-icon".
      std::ranges::replace(expected_id, '_', '-');
      EXPECT_EQ(id, expected_id);
      EXPECT_TRUE(permission.scope.allow.empty() && permission.scope.deny.empty());
      // Cuts off the 6 characters of "allow-" or the 5 of "deny-" to find the partner, as in
      // "allow-check" and "deny-check".
      EXPECT_TRUE(service.permissions.contains(allow ? "deny-" + id.substr(6)
                                                     : "allow-" + id.substr(5)));
      // The allow and the deny permission of a command give the same key, which the set holds
      // once.
      catalog_keys.insert("plugin:" + std::string(config::key_service(name)) + "|" +
                          commands[0]);
    }
  }
  // "core" itself has no permissions; its default set refers to the sets of the services below it.
  EXPECT_TRUE(data().catalog.at("core").permissions.empty());
  // Every command of the catalog is either granted or listed as refused.
  auto listed = keys_of(granted_lists);
  const auto refused = keys_of(refused_lists);
  listed.insert(listed.end(), refused.begin(), refused.end());
  // A command new to the catalog fails here until it is put in one of the two lists, which forces
  // a choice about page access.
  EXPECT_EQ(catalog_keys, std::set<std::string>(listed.begin(), listed.end()));
  // 96 granted and 79 refused make 175. A key present in both lists would leave the set smaller
  // than that sum.
  EXPECT_EQ(catalog_keys.size(), 175u);
}

TEST_F(PermissionsTest, default_sets_hold_the_listed_members) {
  const auto members = [&](const std::string& service) {
    return data().catalog.at(service).sets.at("default").permissions;
  };
  using Ids = std::vector<std::string>;
  // These members are references to other services' sets, while the sets below name permissions of
  // their own service without a colon.
  EXPECT_EQ(members("core"),
            (Ids{"core:path:default", "core:event:default", "core:window:default",
                 "core:webview:default", "core:app:default", "core:image:default",
                 "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(members("autostart"), (Ids{"allow-enable", "allow-disable", "allow-is-enabled"}));
  EXPECT_EQ(members("opener"),
            (Ids{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(members("window-state"),
            (Ids{"allow-filename", "allow-restore-state", "allow-save-window-state"}));
  // The updater and process services have default sets too, yet their commands stay refused
  // because those sets are not among the granted ones.
  EXPECT_EQ(members("updater"),
            (Ids{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  EXPECT_EQ(members("process"), (Ids{"allow-exit", "allow-restart"}));
  EXPECT_TRUE(data().catalog.at("titlebar-overlay").sets.empty());
  for (const auto& [name, service] : data().catalog) {
    // Has no sets at all, as checked just above, so it is left out of the rule that follows.
    if (name == "titlebar-overlay") continue;
    EXPECT_TRUE(service.sets.contains("default")) << name;
  }
}

TEST_F(PermissionsTest, core_service_defaults_allow_exactly_the_granted_commands) {
  for (const std::string service : {"app", "event", "image", "menu", "path", "resources", "tray",
                                    "webview", "window"}) {
    std::set<std::string> allowed;
    // Follows the catalog instead of the finished grant, so a mistake in a service's default set
    // shows up under that service's name.
    collect_allowed(data(), "core:" + service, "default", allowed);
    std::set<std::string> expected;
    for (const auto& command : granted_lists.at(service)) {
      expected.insert("plugin:" + service + "|" + command);
    }
    EXPECT_EQ(allowed, expected) << service;
  }
}

TEST_F(PermissionsTest, grant_is_the_union_of_the_four_default_sets) {
  std::set<std::string> union_of_sets;
  for (const std::string_view set : config::granted_sets) {
    // The same split as in collect_allowed: "window-state:default" gives the service
    // "window-state" and the set "default".
    const auto colon = set.rfind(':');
    collect_allowed(data(), std::string(set.substr(0, colon)), std::string(set.substr(colon + 1)),
                    union_of_sets);
  }
  std::set<std::string> granted;
  for (const auto& [key, entries] : data().grants) granted.insert(key);
  // Equality works both ways: nothing in the sets was lost while composing the grant, and nothing
  // was added from elsewhere.
  EXPECT_EQ(granted, union_of_sets);
  // Pins the sets by name, since widening granted_sets would change both sides of the comparison
  // above and leave it passing.
  EXPECT_EQ(std::vector<std::string_view>(std::begin(config::granted_sets),
                                          std::end(config::granted_sets)),
            (std::vector<std::string_view>{"core:default", "autostart:default", "opener:default",
                                           "window-state:default"}));
}

TEST_F(PermissionsTest, catalog_source_lists_each_command_once) {
  for (const auto& service : config::catalog_services()) {
    // Starts empty for each service, because different services may share a command name, such as
    // "set_icon" in menu, tray and window.
    std::set<std::string_view> seen;
    for (const auto list : {service.default_commands, service.other_commands}) {
      for (const std::string_view command : list) {
        // insert reports false in second for a name already seen, so this catches repeats within a
        // list and between the two.
        EXPECT_TRUE(seen.insert(command).second) << service.name << " " << command;
      }
    }
  }
  EXPECT_NE(find_service("titlebar-overlay"), nullptr);
  EXPECT_FALSE(find_service("titlebar-overlay")->has_default_set);
}

TEST(PermissionDataTest, refuses_to_build_for_an_unparsable_origin) {
  // Without a usable origin there is no pattern for the remote entries, so the whole build fails
  // instead of giving a grant with local entries alone.
  EXPECT_FALSE(config::build_permission_data("not a url"));
}

}  // namespace
}  // namespace ruvo
