/*
 * Runs the page's listen, unlisten and emit commands through the real dispatch and permission
 * check, using the compiled configuration. Listen and unlisten change a shared EventListeners
 * registry, which the tests then read directly by window label and event name. Emit leaves the
 * registry alone and hands the event to a callback, which here appends it to a list.
 */
#include "services/event/event_commands.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "page_calls.h"

namespace ruvo {
namespace {

// The order of the members matters: dispatch is built from config, and the commands registered on
// it use listeners and the emit callback. That callback captures this, so a Fixture must not be
// copied or moved.
struct Fixture {
  AppConfig config = config::compiled_config().value();
  EventListeners listeners;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  CommandDispatch dispatch{config.permissions, config.locations.frontend_location};

  Fixture() {
    add_event_commands(dispatch, listeners,
                       [this](const std::string& event, const nlohmann::json& payload) {
                         emitted.emplace_back(event, payload);
                       });
  }

  // The default page lies under the service origin, which the permission check admits. Pass
  // another page_url to test a refusal.
  Answer call(const std::string& command, nlohmann::json args,
              std::string page_url = std::string(build::SERVICE_ORIGIN) + "/dashboard") {
    return testing::call_from_page(dispatch, command, std::move(args), std::move(page_url));
  }
};

// Two numbers are in play: handler is chosen by the page, while id is the fresh number that listen
// answers and that unlisten later needs.
TEST(EventCommands, listen_answers_a_fresh_id_and_delivers_to_that_listener_only) {
  Fixture fixture;
  const Answer first = fixture.call("plugin:event|listen", {{"event", "update-available"}, {"handler", 7}});
  const Answer second = fixture.call("plugin:event|listen", {{"event", "update-progress"}, {"handler", 8}});
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(second.ok);
  EXPECT_NE(first.value, second.value);

  const auto listeners = fixture.listeners.of("main", "update-available");
  ASSERT_EQ(listeners.size(), 1u);
  EXPECT_EQ(listeners[0].handler, 7);
  EXPECT_EQ(listeners[0].id, first.value.get<std::uint64_t>());
  // A delivery names the event and payload once and lists its receivers under "handlers". The
  // extra pair of braces there makes an array holding one object, even for a single listener.
  EXPECT_EQ(event_delivery("update-available", {{"version", "2.1.0"}}, listeners),
            nlohmann::json({{"event", "update-available"},
                            {"payload", {{"version", "2.1.0"}}},
                            {"handlers", {{{"id", listeners[0].id}, {"handler", 7}}}}}));
}

// Both listeners share window and event, so only the id can tell them apart. It goes back as the
// JSON value that listen answered, under the key "eventId".
TEST(EventCommands, unlisten_removes_only_the_named_listener) {
  Fixture fixture;
  const Answer kept = fixture.call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}});
  const Answer removed = fixture.call("plugin:event|listen", {{"event", "tick"}, {"handler", 2}});
  const Answer answer =
      fixture.call("plugin:event|unlisten", {{"event", "tick"}, {"eventId", removed.value}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  const auto listeners = fixture.listeners.of("main", "tick");
  ASSERT_EQ(listeners.size(), 1u);
  EXPECT_EQ(listeners[0].id, kept.value.get<std::uint64_t>());
}

// The test calls clear itself in place of a page load. It works by window label and drops the
// listeners of every event in that window.
TEST(EventCommands, a_new_document_drops_the_pages_listeners) {
  Fixture fixture;
  ASSERT_TRUE(fixture.call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}).ok);
  fixture.listeners.clear("main");
  EXPECT_TRUE(fixture.listeners.empty("main"));
}

// The payload {1, 2} becomes a JSON array, since its first element is no string and it cannot be
// read as a key with a value. It has to reach the callback unchanged.
TEST(EventCommands, emit_hands_the_event_to_the_application) {
  Fixture fixture;
  const Answer answer = fixture.call("plugin:event|emit", {{"event", "ping"}, {"payload", {1, 2}}});
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(fixture.emitted.size(), 1u);
  EXPECT_EQ(fixture.emitted[0].first, "ping");
  EXPECT_EQ(fixture.emitted[0].second, nlohmann::json({1, 2}));
}

// Names fail when they are missing, not a string, empty, contain a space or have 257 characters. A
// handler must be a whole number, so "1" and 1.5 both fail, and arguments given as an array are
// refused even with the right values in order.
TEST(EventCommands, wrong_arguments_fail_with_a_text_and_register_nothing) {
  const std::string long_name(257, 'a');
  const std::pair<std::string, nlohmann::json> cases[] = {
      {"plugin:event|listen", nlohmann::json::object()},
      {"plugin:event|listen", {{"event", 5}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", ""}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", "a b"}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", long_name}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", "tick"}}},
      {"plugin:event|listen", {{"event", "tick"}, {"handler", "1"}}},
      {"plugin:event|listen", {{"event", "tick"}, {"handler", 1.5}}},
      {"plugin:event|listen", nlohmann::json::array({"tick", 1})},
      {"plugin:event|unlisten", {{"event", "tick"}}},
      {"plugin:event|emit", {{"payload", 1}}},
  };
  for (const auto& [command, args] : cases) {
    // A new fixture for each row, so that the checks for an empty registry and no emitted events
    // speak of this call alone.
    Fixture fixture;
    const Answer answer = fixture.call(command, args);
    EXPECT_FALSE(answer.ok) << command << " " << args.dump();
    EXPECT_TRUE(answer.value.is_string()) << args.dump();
    EXPECT_TRUE(fixture.listeners.empty("main"));
    EXPECT_TRUE(fixture.emitted.empty());
  }
}

// The arguments are valid, so the page address alone causes the refusal. The check comes before
// the command runs, which is why no listener is left behind.
TEST(EventCommands, pages_outside_the_service_are_refused_by_the_permission_check) {
  for (const std::string& page : {std::string("http://localhost:8080/"),
                                 std::string("https://example.org/"), std::string("")}) {
    Fixture fixture;
    const Answer answer =
        fixture.call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}, page);
    EXPECT_FALSE(answer.ok) << page;
    EXPECT_EQ(answer.value, "Command plugin:event|listen not allowed by ACL") << page;
    EXPECT_TRUE(fixture.listeners.empty("main"));
  }
}

// Letters, digits, "-", "/", ":" and "_" pass. "a\n" guards against a check that overlooks a
// trailing newline, as a pattern ending in "$" can.
TEST(EventNames, accepts_the_platforms_characters_only) {
  for (const char* name : {"update-available", "a/b:c_d", "X9"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (const char* name : {"", "a b", "a.b", "é", "a\n"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

}  // namespace
}  // namespace ruvo
