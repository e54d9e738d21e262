// The platform services' page commands as a page of the service calls them, through the
// permission check of the compiled-in configuration.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "page_calls.h"
#include "services/app/app_commands.h"
#include "services/event/event_commands.h"
#include "services/launch_at_login/launch_at_login.h"
#include "services/opener/url_opener.h"
#include "services/resources/resources_commands.h"

namespace ruvo {
namespace {

// One event handed to the delivery callbacks. The label is empty when the event was sent without
// naming a target, and the defaulted comparison lets tests compare whole lists.
struct Emitted {
  std::optional<std::string> label;
  std::string event;
  nlohmann::json payload;
  bool operator==(const Emitted&) const = default;
};

// Puts the real command groups on a real dispatch, but replaces their outer ends with recorders:
// events, opened urls and revealed paths land in vectors that the tests read back. The callbacks
// capture this, so a fixture must stay where it was built.
struct Fixture {
  AppConfig config = config::compiled_config().value();
  // Built from the configuration above it, which must stay declared first because members are
  // initialised in declaration order.
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};
  EventListeners listeners;
  ResourceTable resources;
  std::vector<Emitted> emitted;
  std::vector<std::string> opened;
  std::vector<std::vector<std::filesystem::path>> revealed;

  Fixture() {
    // Fixed identity values, which the application command test expects back word for word.
    add_app_commands(dispatch, {"Ruvo", "2.0.2", "com.ruvo.app", "deb"}, listeners);
    // Whichever page calls, it gets this one table. Nothing is added to it, so it stays empty.
    add_resources_commands(dispatch, [this](const PageCall&) { return &resources; });
    // The first callback takes events without a target label, the second those for one label; the
    // empty or filled label in the record shows which of them ran.
    add_event_commands(
        dispatch, listeners,
        [this](const std::string& event, const nlohmann::json& payload) {
          emitted.push_back({std::nullopt, event, payload});
        },
        [this](const std::string& label, const std::string& event, const nlohmann::json& payload) {
          emitted.push_back({label, event, payload});
        });
    add_opener_commands(
        dispatch, config.permissions,
        {.open_url = [this](const std::string& url) -> Result<> {
           opened.push_back(url);
           return success();
         },
         .reveal = [this](std::vector<std::filesystem::path> paths,
                          std::function<void(Result<>)> done) {
           revealed.push_back(std::move(paths));
           done(success());
         }});
  }

  // Commands are named as "plugin:", the group, a bar and the command. Argument errors quote just
  // the last part, such as `open_url`.
  Answer call(const std::string& command, nlohmann::json args) {
    return testing::call_from_page(dispatch, command, std::move(args));
  }
};

TEST(AppCommands, answer_the_applications_identity) {
  Fixture fixture;
  const std::pair<std::string, std::string> cases[] = {
      {"version", "2.0.2"},         {"name", "Ruvo"}, {"identifier", "com.ruvo.app"},
      {"bundle_type", "deb"},       {"platform_version", std::string(platform_version)},
  };
  for (const auto& [command, value] : cases) {
    const Answer answer = fixture.call("plugin:app|" + command, nlohmann::json::object());
    EXPECT_TRUE(answer.ok) << command;
    EXPECT_EQ(answer.value, value) << command;
  }
}

// Two handlers listen to the same event and one is removed, so removal has to match the handler as
// well as the event name; dropping by event alone would lose handler 5 too.
TEST(AppCommands, registered_listeners_receive_the_applications_events_until_removed) {
  Fixture fixture;
  ASSERT_TRUE(fixture.call("plugin:app|register_listener", {{"event", "update-available"}, {"handler", 4}}).ok);
  ASSERT_TRUE(fixture.call("plugin:app|register_listener", {{"event", "update-available"}, {"handler", 5}}).ok);
  ASSERT_TRUE(fixture.call("plugin:app|remove_listener", {{"event", "update-available"}, {"handler", 4}}).ok);
  // Listeners are kept per window label, and the calls made through the fixture register under
  // "main".
  const auto listeners = fixture.listeners.of("main", "update-available");
  ASSERT_EQ(listeners.size(), 1u);
  EXPECT_EQ(listeners[0].handler, 5);
  // An event name with a space in it is refused as a bad argument, before any question of who
  // listens.
  const Answer bad = fixture.call("plugin:app|register_listener", {{"event", "a b"}, {"handler", 1}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `event` for command `register_listener`"));
}

TEST(EventCommands, emit_to_reaches_the_named_target_only) {
  Fixture fixture;
  // A bare string is taken as a label. The kind "Any" goes out without a label, whereas "App" is
  // accepted and reaches no page: the call succeeds but nothing is emitted.
  const struct {
    nlohmann::json target;
    std::optional<std::string> label;
    bool delivered;
  } cases[] = {
      {"main", "main", true},
      {{{"kind", "WebviewWindow"}, {"label", "main"}}, "main", true},
      {{{"kind", "AnyLabel"}, {"label", "other"}}, "other", true},
      {{{"kind", "Any"}}, std::nullopt, true},
      {{{"kind", "App"}}, std::nullopt, false},
  };
  for (const auto& [target, label, delivered] : cases) {
    fixture.emitted.clear();
    const Answer answer =
        fixture.call("plugin:event|emit_to", {{"target", target}, {"event", "ping"}, {"payload", 1}});
    EXPECT_TRUE(answer.ok) << target.dump() << answer.value.dump();
    const std::vector<Emitted> expected =
        delivered ? std::vector<Emitted>{{label, "ping", 1}} : std::vector<Emitted>{};
    EXPECT_EQ(fixture.emitted, expected) << target.dump();
  }
  // Null, a window kind without its label, an unknown kind and a plain number. Each must fail as a
  // bad argument instead of falling back to a broadcast.
  const nlohmann::json refused[] = {
      nlohmann::json(), {{"kind", "Window"}}, {{"kind", "Nowhere"}, {"label", "main"}}, 5};
  for (const nlohmann::json& target : refused) {
    const Answer answer = fixture.call("plugin:event|emit_to", {{"target", target}, {"event", "ping"}});
    EXPECT_FALSE(answer.ok) << target.dump();
    EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `target` for command `emit_to`"))
        << answer.value.dump();
  }
  // The last accepted case delivered nothing, so the list was empty before the refused calls and
  // must still be.
  EXPECT_TRUE(fixture.emitted.empty());
}

TEST(ResourcesCommands, close_of_an_unknown_resource_fails) {
  Fixture fixture;
  // A well-formed id that is not open gives the table's own error, while the text "3" is rejected
  // earlier as an argument and is not converted to a number.
  EXPECT_EQ(fixture.call("plugin:resources|close", {{"rid", 3}}).value,
            "resource id 3 is not open in this window (expected a native object)");
  EXPECT_EQ(fixture.call("plugin:resources|close", {{"rid", "3"}}).value,
            "invalid args `rid` for command `close`: expected an integer");
}

TEST(OpenerCommands, open_url_opens_only_what_the_opener_scope_allows) {
  Fixture fixture;
  // The scheme has to match from the first character and in lower case, so "HTTPS:" and a leading
  // hyphen are both refused. The empty url is refused with the same message, which then ends right
  // after its space.
  const struct {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://example.org/a?b#c", true},
      {"http://example.org/", true},
      {"mailto:ayuda@example.org", true},
      {"tel:+34600000000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/", false},
      {"HTTPS://example.org/", false},
      {"-https://example.org", false},
      {"", false},
  };
  for (const auto& [url, opened] : cases) {
    fixture.opened.clear();
    const Answer answer = fixture.call("plugin:opener|open_url", {{"url", url}});
    if (opened) {
      EXPECT_TRUE(answer.ok) << url << answer.value.dump();
      EXPECT_EQ(fixture.opened, std::vector<std::string>{url});
    } else {
      EXPECT_FALSE(answer.ok) << url;
      EXPECT_EQ(answer.value, "Not allowed to open url " + url);
      EXPECT_TRUE(fixture.opened.empty()) << url;
    }
    // Asks the configured scheme list directly about the same url, so the two ways of opening a
    // link cannot drift apart unnoticed.
    EXPECT_EQ(config::link_schemes().admits(url), opened) << "open_external_url decides alike: " << url;
  }
}

TEST(OpenerCommands, open_url_refuses_bad_arguments_and_a_chosen_program) {
  Fixture fixture;
  // The last case carries a url that is allowed on its own, so it is the "with" argument that
  // causes the refusal.
  const struct {
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {nlohmann::json::object(), "invalid args `url` for command `open_url`: missing required key url"},
      {{{"url", 5}}, "invalid args `url` for command `open_url`: expected a string"},
      {{{"url", "https://example.org/"}, {"with", "/bin/sh"}},
       "invalid args `with` for command `open_url`: only the system's default handler opens urls"},
  };
  for (const auto& [args, error] : cases) {
    const Answer answer = fixture.call("plugin:opener|open_url", args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, error);
  }
  EXPECT_TRUE(fixture.opened.empty());
  // Without any configuration the scheme list starts with these four, in this order.
  EXPECT_EQ(LinkSchemes().protocols(), (std::vector<std::string>{"mailto:", "tel:", "http:", "https:"}));
}

TEST(OpenerCommands, reveal_takes_absolute_existing_paths_and_open_path_is_refused) {
  Fixture fixture;
  // Needs a file that really exists, since a missing path is refused further down.
  const std::filesystem::path here = std::filesystem::path(RUVO_SOURCE_DIR) / "README.md";
  ASSERT_TRUE(fixture.call("plugin:opener|reveal_item_in_dir", {{"paths", {here.string()}}}).ok);
  // A single "path" is accepted as well as a list under "paths", and both reach the reveal
  // callback as a list of one.
  ASSERT_TRUE(fixture.call("plugin:opener|reveal_item_in_dir", {{"path", here.string()}}).ok);
  EXPECT_EQ(fixture.revealed, (std::vector<std::vector<std::filesystem::path>>{{here}, {here}}));

  // A relative path is refused for being relative, and an absolute one only when nothing is there.
  // An empty list and a missing argument get different messages, both naming `paths`.
  const struct {
    nlohmann::json args;
    std::string error;
  } refused[] = {
      {{{"path", "README.md"}}, "cannot reveal the relative path README.md"},
      {{{"path", "/no/such/file"}}, "cannot reveal /no/such/file: no such file"},
      {{{"paths", nlohmann::json::array()}},
       "invalid args `paths` for command `reveal_item_in_dir`: expected a non-empty list of strings"},
      {nlohmann::json::object(),
       "invalid args `paths` for command `reveal_item_in_dir`: missing required key paths"},
  };
  for (const auto& [args, error] : refused) {
    const Answer answer = fixture.call("plugin:opener|reveal_item_in_dir", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_EQ(answer.value, error);
  }
  // Still the two from the accepted calls, so no refused call got as far as the callback.
  EXPECT_EQ(fixture.revealed.size(), 2u);
  // The answer is the permission check's wording, not a complaint about the path: the command
  // itself is not allowed to the page.
  EXPECT_EQ(fixture.call("plugin:opener|open_path", {{"path", "/etc/passwd"}}).value,
            "Command plugin:opener|open_path not allowed by ACL");
}

TEST(AutostartCommands, enable_is_enabled_and_disable_through_the_page_commands) {
  Fixture fixture;
  // mkdtemp replaces the X characters in place, so the name has to be a writable string. The
  // folder path then takes its own copy of the result.
  std::string name = (std::filesystem::temp_directory_path() / "ruvo-autostart-XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(name.data());
  // The "autostart" subfolder does not exist yet, so enabling has to create it. These commands are
  // added here and not in the fixture because they need the temporary folder.
  add_launch_at_login_commands(fixture.dispatch,
                               LaunchAtLogin(folder / "autostart", "Ruvo", "/opt/ruvo/ruvo"));
  EXPECT_EQ(fixture.call("plugin:autostart|is_enabled", {}).value, false);
  EXPECT_TRUE(fixture.call("plugin:autostart|enable", {}).ok);
  EXPECT_EQ(fixture.call("plugin:autostart|is_enabled", {}).value, true);
  // The entry's file name comes from the application name passed above.
  EXPECT_TRUE(std::filesystem::exists(folder / "autostart" / "Ruvo.desktop"));
  EXPECT_TRUE(fixture.call("plugin:autostart|disable", {}).ok);
  EXPECT_EQ(fixture.call("plugin:autostart|is_enabled", {}).value, false);
  // The checks above are the kind that let the test go on after a failure, so the folder is
  // removed even when one of them fails.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ruvo
