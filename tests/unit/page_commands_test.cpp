// The shell's own page commands: their answers, texts and what they open.
#include <thread>

#include <gtest/gtest.h>

#include "app/page_commands.h"
#include "config/build_settings.h"
#include "tests/support/fake_app.h"
#include "updates/install_update.h"

namespace ruvo {
namespace {

using testing::FakeApp;
using testing::RecordedCall;

// Shared start of the argument errors. A missing key and a value of the wrong type differ in the
// words that follow it.
const std::string bad_url_prefix = "invalid args `url` for command `open_external_url`: ";
const std::string missing_url_text =
    bad_url_prefix + "command open_external_url missing required key url";

class PageCommandsTest : public ::testing::Test {
 protected:
  // Joins through whatever app_ holds at the end, which in the install_update tests is the
  // replacement app and not the one built with the fixture.
  void TearDown() override { app_->join_tasks(); }

  // Runs the call through the table; the answer, if any, is in `call`.
  bool handle(RecordedCall& call) { return handle_page_command(handle_, call.call); }

  // Must stay declared before handle_, because members are initialised in declaration order and
  // handle_ is made from this pointer.
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  AppHandle handle_ = app_;
};

TEST_F(PageCommandsTest, opens_web_mail_and_phone_urls_and_answers_null) {
  for (const std::string url : {"https://example.org/ley?art=5#p2", "http://example.org/",
                                "mailto:abogado@example.org", "tel:+34911234567"}) {
    RecordedCall call("open_external_url", {{"url", url}});
    ASSERT_TRUE(handle(call));
    ASSERT_TRUE(call.answered());
    EXPECT_TRUE(call.answer.get().ok);
    EXPECT_EQ(call.answer.get().value, nullptr);
    // back() is the address opened by this round; the count of 4 after the loop then shows that no
    // round opened a second one.
    EXPECT_EQ(app_->opened().back(), url);
  }
  EXPECT_EQ(app_->opened().size(), 4u);
}

TEST_F(PageCommandsTest, other_strings_are_not_opened_but_still_answered_null) {
  for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "ruvo-legal://open",
                                "/usr/bin/xterm", "-e", "--help", "-https://example.org/", "",
                                " https://example.org/", "HTTPS://example.org/", "data:,x",
                                "ftp://example.org/"}) {
    RecordedCall call("open_external_url", {{"url", url}});
    ASSERT_TRUE(handle(call));
    ASSERT_TRUE(call.answered()) << url;
    EXPECT_TRUE(call.answer.get().ok) << url;
    EXPECT_EQ(call.answer.get().value, nullptr) << url;
  }
  EXPECT_TRUE(app_->opened().empty());
}

// Keys are case-sensitive, so "URL" does not stand in for "url". Null arguments, from the
// default-constructed json, count as a missing key and not as a wrong type.
TEST_F(PageCommandsTest, missing_url_fails_with_the_missing_key_text) {
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"URL", "https://a"}},
                                     nlohmann::json{{"href", "https://a"}}, nlohmann::json()}) {
    RecordedCall call("open_external_url", args);
    ASSERT_TRUE(handle(call));
    ASSERT_TRUE(call.answered());
    EXPECT_FALSE(call.answer.get().ok);
    EXPECT_EQ(call.answer.get().value, missing_url_text) << args;
  }
  EXPECT_TRUE(app_->opened().empty());
}

// Numbers and booleans are quoted in the text, as in "integer `42`", while null, sequences and
// maps are named by kind alone.
TEST_F(PageCommandsTest, url_of_another_type_fails_with_the_decoder_description) {
  const struct {
    nlohmann::json url;
    std::string description;
  } cases[] = {
      {42, "invalid type: integer `42`, expected a string"},
      {-1, "invalid type: integer `-1`, expected a string"},
      {1.5, "invalid type: floating point `1.5`, expected a string"},
      {true, "invalid type: boolean `true`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
      {nlohmann::json::array({"https://a"}), "invalid type: sequence, expected a string"},
      {{{"href", "https://a"}}, "invalid type: map, expected a string"},
  };
  for (const auto& [url, description] : cases) {
    RecordedCall call("open_external_url", {{"url", url}});
    ASSERT_TRUE(handle(call));
    ASSERT_TRUE(call.answered());
    EXPECT_FALSE(call.answer.get().ok);
    EXPECT_EQ(call.answer.get().value, bad_url_prefix + description);
  }
  EXPECT_TRUE(app_->opened().empty());
}

// Arrays, strings and numbers in place of the argument object are still taken by the command and
// answered with an error. An address inside the array is not picked up by position.
TEST_F(PageCommandsTest, arguments_that_are_not_an_object_fail_without_opening) {
  for (const nlohmann::json& args : {nlohmann::json::array({"https://a"}),
                                     nlohmann::json("https://a"), nlohmann::json(7)}) {
    RecordedCall call("open_external_url", args);
    ASSERT_TRUE(handle(call));
    ASSERT_TRUE(call.answered());
    EXPECT_FALSE(call.answer.get().ok);
    // Only the start of the text is pinned here. get<std::string>() throws if the value is not a
    // string, which also fails the test.
    EXPECT_TRUE(call.answer.get().value.get<std::string>().starts_with(bad_url_prefix));
  }
  EXPECT_TRUE(app_->opened().empty());
}

TEST_F(PageCommandsTest, extra_keys_are_ignored) {
  RecordedCall call("open_external_url", {{"url", "https://example.org/"},
                                          {"URL", "file:///etc/passwd"},
                                          {"x", {1, 2}}});
  ASSERT_TRUE(handle(call));
  EXPECT_TRUE(call.answer.get().ok);
  // Comparing the whole list shows that the "URL" entry with the file address was neither opened
  // nor preferred.
  EXPECT_EQ(app_->opened(), std::vector<std::string>{"https://example.org/"});
}

TEST_F(PageCommandsTest, long_urls_are_passed_whole) {
  // 1 << 20 is 1,048,576, so with the 20 characters before it the address is 1,048,596 characters
  // long; a cut anywhere would break the comparison below.
  const std::string url = "https://example.org/" + std::string(1 << 20, 'a');
  RecordedCall call("open_external_url", {{"url", url}});
  ASSERT_TRUE(handle(call));
  EXPECT_TRUE(call.answer.get().ok);
  EXPECT_EQ(app_->opened(), std::vector<std::string>{url});
}

TEST_F(PageCommandsTest, names_are_matched_exactly) {
  for (const std::string name : {"Open_external_url", "OPEN_EXTERNAL_URL", "open_external_url ",
                                 " open_external_url", "open-external-url", "Install_update",
                                 "install_update ", "install_update\n", "", "open_external"}) {
    RecordedCall call(name, {{"url", "https://example.org/"}});
    // False means the name is not one of these commands. The call must then stay unanswered, so
    // that the caller can still deal with it.
    EXPECT_FALSE(handle(call)) << name;
    EXPECT_FALSE(call.answered()) << name;
  }
  EXPECT_TRUE(app_->opened().empty());
}

TEST_F(PageCommandsTest, install_update_answers_a_failed_pass_with_its_text) {
  app_ = std::make_shared<FakeApp>(FakeApp::config_without_update_endpoints());
  // handle_ was made from the earlier app, so it has to be set again or the call would not reach
  // the new one.
  handle_ = app_;
  // Three different argument shapes give the same answer, so this command does not reject
  // arguments it has no use for.
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"force", true}},
                                     nlohmann::json::array()}) {
    RecordedCall call("install_update", args);
    ASSERT_TRUE(handle(call));
    // There is no answered() check first, because the answer comes from another thread and may not
    // be there yet when handle returns.
    const Answer& answer = call.answer.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Updater does not have any endpoints set.");
  }
  // A pass that fails for lack of endpoints must leave no trace: no event to the pages and no
  // restart.
  EXPECT_TRUE(app_->emitted().empty());
  EXPECT_TRUE(app_->restarts().empty());
}

TEST_F(PageCommandsTest, install_update_leaves_the_calling_thread_at_once) {
  app_ = std::make_shared<FakeApp>(FakeApp::config_without_update_endpoints());
  handle_ = app_;
  // The reply records the thread that answered.
  std::promise<std::thread::id> answered_on;
  RecordedCall call("install_update", nlohmann::json::object());
  // The original reply is kept and called from the wrapper, so that the recorded call still
  // receives its answer.
  auto inner = call.call.reply;
  call.call.reply = Reply([&answered_on, inner](Answer answer) {
    // A promise can be set once; a second answer would make set_value throw.
    answered_on.set_value(std::this_thread::get_id());
    inner(std::move(answer));
  });
  ASSERT_TRUE(handle(call));
  // get() waits until the reply has run, so the comparison cannot happen before there is a thread
  // id to compare.
  EXPECT_NE(answered_on.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace ruvo
