/*
 * Checks the text form of calls from a page and of their answers. A call is a decimal number, a
 * space and a JSON object with a command and optional arguments. The number and the body are read
 * by separate functions, so a call with an unreadable body can still be answered under its number.
 */
#include "bridge/bridge_message.h"

#include <gtest/gtest.h>

#include "bridge/page_json.h"

namespace ruvo {
namespace {

TEST(BridgeMessage, reads_the_number_command_and_arguments) {
  const std::string message = R"(42 {"command":"open_external_url","args":{"url":"https://a.b/"}})";
  ASSERT_EQ(read_call_number(message).value(), 42u);
  const auto call = read_call(message);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "open_external_url");
  EXPECT_EQ(call->args, nlohmann::json({{"url", "https://a.b/"}}));
}

TEST(BridgeMessage, arguments_are_passed_as_sent_and_default_to_an_empty_object) {
  EXPECT_EQ(read_call(R"(1 {"command":"x"})")->args, nlohmann::json::object());
  // An explicit null is kept as null; only an absent args becomes an empty object.
  EXPECT_EQ(read_call(R"(1 {"command":"x","args":null})")->args, nullptr);
  EXPECT_EQ(read_call(R"(1 {"command":"x","args":[1]})")->args, nlohmann::json({1}));
}

TEST(BridgeMessage, a_call_without_a_readable_number_cannot_be_answered) {
  // These lack a number, the space after it or plain digits; the last number has 16 digits, one
  // more than the longest accepted below.
  for (const char* message : {"", " {}", "x {}", "12", "-1 {}", "1.5 {}", "1234567890123456 {}",
                              "{\"command\":\"x\"}"}) {
    EXPECT_FALSE(read_call_number(message)) << message;
  }
  EXPECT_EQ(read_call_number("123456789012345 {}").value(), 123456789012345u);
}

TEST(BridgeMessage, unreadable_calls_fail_with_a_text_that_is_answered) {
  // The brackets are balanced, so this is well-formed JSON and has to be refused for its nesting
  // depth alone.
  const std::string deep = "1 {\"command\":\"x\",\"args\":" + std::string(10000, '[') +
                           std::string(10000, ']') + "}";
  // The command name by itself is one byte over the limit, whatever the rest of the message adds.
  const std::string huge = "1 {\"command\":\"" + std::string(max_page_json_bytes + 1, 'a') + "\"}";
  for (const std::string& message :
       {std::string("1 "), std::string("1 {"), std::string("1 []"), std::string("1 \"x\""),
        std::string("1 {\"command\":5}"), std::string("1 {\"args\":{}}"),
        std::string("1 {\"command\":\"\xff\"}"), deep, huge}) {
    const auto call = read_call(message);
    EXPECT_FALSE(call) << message.substr(0, 40);
    if (!call) {
      EXPECT_FALSE(call.error().empty());
    }
  }
}

TEST(BridgeMessage, answers_carry_the_number_and_the_value) {
  // Parsing first makes the comparison independent of key order and spacing. The value field holds
  // either the result or the error text, and ok tells which.
  EXPECT_EQ(nlohmann::json::parse(answer_text(7, Answer::success())),
            nlohmann::json({{"id", 7}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(nlohmann::json::parse(answer_text(8, Answer::failure("Command x not found"))),
            nlohmann::json({{"id", 8}, {"ok", false}, {"value", "Command x not found"}}));
  // Text that is not UTF-8 still makes valid JSON.
  EXPECT_TRUE(nlohmann::json::accept(answer_text(9, Answer::failure("\xff"))));
}

}  // namespace
}  // namespace ruvo
