// Command dispatch: the shell's own names, service keys through the permission check, and
// everything else answered "not found"; page JSON bounded before it is parsed.
#include <gtest/gtest.h>

#include "app/page_commands.h"
#include "bridge/dispatch.h"
#include "bridge/page_json.h"
#include "config/build_settings.h"
#include "platform/app_builder.h"
#include "tests/support/fake_app.h"
#include "updates/install_update.h"

namespace ruvo {
namespace {

using testing::FakeApp;
using testing::RecordedCall;

// Service commands are refused for this page even in the main window, while the shell's own
// commands still run for it.
const std::string foreign_page = "http://localhost:8080/";

// Sends calls through the real routing with a fake app and one stub service. app_ has to stay
// declared before dispatch_, whose initializer reads the app's configuration.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest()
      : dispatch_(app_->config().permissions, app_->config().locations.frontend_location) {
    // The stub notes the command and how many grants came with it, then answers 7 at once. A test
    // can so tell a call that ran from one that was refused earlier.
    const auto listen = [this](PageCall call, const std::vector<const GrantEntry*>& grants) {
      service_calls_.push_back(call.command);
      grant_counts_.push_back(grants.size());
      call.reply(Answer::success(7));
    };
    dispatch_.add_service_command("plugin:event|listen", listen);
  }
  // Tasks may still hold handles to the app, so they are joined before the fixture lets go of its
  // own.
  ~DispatchTest() override { app_->join_tasks(); }

  Answer dispatch(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                  const std::string& window = "main",
                  const std::string& page = std::string(build::START_URL)) {
    RecordedCall call(command, std::move(args), window, page);
    route_page_call(handle_page_command, app_, dispatch_, call.call);
    // Blocks until the reply arrives. A command that never answers would hang the test here
    // instead of failing it.
    return call.answer.get();
  }

  // Without update endpoints, so that "install_update" asks no real release server.
  std::shared_ptr<FakeApp> app_ =
      std::make_shared<FakeApp>(FakeApp::config_without_update_endpoints());
  CommandDispatch dispatch_;
  std::vector<std::string> service_calls_;
  std::vector<std::size_t> grant_counts_;
};

// The window "settings" with a foreign or empty page would be refused for a service command, so
// success here shows that the shell's own names are handled without that check.
TEST_F(DispatchTest, own_commands_skip_the_permission_check) {
  const Answer opened = dispatch("open_external_url", {{"url", "https://example.org/"}},
                                 "settings", foreign_page);
  EXPECT_TRUE(opened.ok);
  EXPECT_EQ(opened.value, nullptr);
  EXPECT_EQ(app_->opened(), std::vector<std::string>{"https://example.org/"});

  // The updater's own error, not a refusal, proves that the call reached the install command.
  const Answer update = dispatch("install_update", nlohmann::json::object(), "settings", "");
  EXPECT_FALSE(update.ok);
  EXPECT_EQ(update.value, "Updater does not have any endpoints set.");
}

// The 7 can come only from the stub, and the count of 1 shows that the matching grant was handed
// along with the call.
TEST_F(DispatchTest, admitted_service_command_runs_with_its_grants) {
  const Answer answer = dispatch("plugin:event|listen", {{"event", "update-available"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, 7);
  EXPECT_EQ(service_calls_, std::vector<std::string>{"plugin:event|listen"});
  EXPECT_EQ(grant_counts_, std::vector<std::size_t>{1});
}

// The first two pairs each spoil one half of an admitted call: the right window with a foreign
// page, then the right page with another window. The last two give a page address without a usable
// origin.
TEST_F(DispatchTest, refused_service_command_is_not_run) {
  for (const auto& [window, page] : {std::pair<std::string, std::string>{"main", foreign_page},
                                     {"settings", std::string(build::START_URL)},
                                     {"main", ""},
                                     {"main", "not a url"}}) {
    const Answer answer = dispatch("plugin:event|listen", nlohmann::json::object(), window, page);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command plugin:event|listen not allowed by ACL") << page;
  }
  EXPECT_TRUE(service_calls_.empty());
}

// Neither key has a service in this fixture, yet the answer is a refusal and not "not found". A
// page without a grant therefore cannot tell which services exist.
TEST_F(DispatchTest, refusal_comes_before_lookup_of_the_service_command) {
  const Answer answer = dispatch("plugin:process|restart");
  EXPECT_EQ(answer.value, "Command plugin:process|restart not allowed by ACL");
  const Answer unknown = dispatch("plugin:nothing|here");
  EXPECT_EQ(unknown.value, "Command plugin:nothing|here not allowed by ACL");
}

// The reverse case: the configuration grants this key, but the fixture registers only the listen
// command, so the call passes the check and fails at the lookup.
TEST_F(DispatchTest, granted_command_without_a_service_is_not_found) {
  const Answer answer = dispatch("plugin:window|title");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Command plugin:window|title not found");
}

// Names match exactly: a capital, a trailing space or a hyphen is enough to miss. Without the
// exact "plugin:" prefix a name never gets to the permission check, hence "not found" for
// "Plugin:window|title". The valid url argument would show up in opened() if a near miss ran.
TEST_F(DispatchTest, other_names_are_not_found) {
  for (const std::string name : {"open_External_url", "open_external_url ", "install-update",
                                 "", "plugin", "Plugin:window|title", "window|title",
                                 "update-available"}) {
    const Answer answer = dispatch(name, {{"url", "https://example.org/"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + name + " not found");
  }
  EXPECT_TRUE(app_->opened().empty());
}

// The name is 4,194,304 characters long and has to come back whole in both error texts, the one
// from the lookup and the one from the permission check.
TEST_F(DispatchTest, very_long_names_are_answered) {
  const std::string name(4 << 20, 'x');
  EXPECT_EQ(dispatch(name).value, "Command " + name + " not found");
  const std::string key = "plugin:window|" + name;
  EXPECT_EQ(dispatch(key).value, "Command " + key + " not allowed by ACL");
}

// Dispatch passes an array, a string or null through unchecked, so judging the shape of the
// arguments is left to each command.
TEST_F(DispatchTest, service_command_receives_arguments_of_any_shape) {
  for (const nlohmann::json& args : {nlohmann::json::array({1, 2}), nlohmann::json("text"),
                                     nlohmann::json()}) {
    EXPECT_TRUE(dispatch("plugin:event|listen", args).ok);
  }
}

TEST_F(DispatchTest, arguments_parsed_from_page_text_reach_the_table) {
  auto args = parse_page_json(R"({"url": [[[["https://example.org/"]]]], "extra": {"a": 1}})");
  ASSERT_TRUE(args) << args.error();
  const Answer answer = dispatch("open_external_url", args.value());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "invalid args `url` for command `open_external_url`: invalid type: "
                          "sequence, expected a string");
}

// Builds arrays inside arrays around a core value: nested(2) gives "[[1]]".
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The depth limit is inclusive: exactly max_page_json_depth levels parse and one more fails.
TEST(PageJsonTest, bounds_nesting_and_size) {
  EXPECT_TRUE(parse_page_json(nested(max_page_json_depth)));
  const auto too_deep = parse_page_json(nested(max_page_json_depth + 1));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "JSON nesting is too deep");
  // These two texts are never closed, so they are invalid at any depth. What matters is that such
  // deep input returns an error and does not exhaust the stack.
  EXPECT_FALSE(parse_page_json(std::string(1'000'000, '[')));
  EXPECT_FALSE(parse_page_json(std::string(500'000, '{') + "\"a\":"));

  // Blanks alone are not valid JSON either, so getting the size error shows that the length is
  // checked before the text is parsed.
  const auto too_large = parse_page_json(std::string(max_page_json_bytes + 1, ' '));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "JSON text is too large");
}

// The escaped quote must not end the string, or the brace after it would count as nesting. The
// parsed value holds 10'000 brackets, one quote and one brace, hence 10'002.
TEST(PageJsonTest, brackets_inside_strings_do_not_count_as_nesting) {
  const std::string text = R"({"url": ")" + std::string(10'000, '[') + R"(\"{"})";
  auto value = parse_page_json(text);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value.value()["url"].get<std::string>().size(), 10'002u);
}

// "{} {}" fails because the text must hold exactly one value, with nothing but blanks after it.
TEST(PageJsonTest, invalid_text_is_an_error) {
  for (const std::string text : {"", "{", "{\"url\": }", "[1,]", "nul", "\"\\x\"", "{} {}"}) {
    const auto value = parse_page_json(text);
    ASSERT_FALSE(value) << text;
    EXPECT_EQ(value.error(), "invalid JSON text");
  }
}

// The string has 8,388,608 bytes and its wrapping adds 11, so max_page_json_bytes cannot be set
// below 8,388,619 without failing here.
TEST(PageJsonTest, long_strings_parse_whole) {
  const std::string long_text(8 << 20, 'a');
  auto value = parse_page_json("{\"url\": \"" + long_text + "\"}");
  ASSERT_TRUE(value);
  EXPECT_EQ(value.value()["url"], long_text);
}

}  // namespace
}  // namespace ruvo
