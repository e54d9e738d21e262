/*
 * Reads a call in two steps, the number first and the JSON after it, so that a call with a
 * malformed body can still be answered under its number.
 */
#include "bridge/bridge_message.h"

#include "bridge/page_json.h"

namespace ruvo {
namespace {

// The largest number, 999999999999999, is below 2^53 and cannot overflow the sum in
// read_call_number.
constexpr std::size_t max_number_digits = 15;  // stays a safe integer in JavaScript

}  // namespace

Result<std::uint64_t> read_call_number(std::string_view message) {
  const auto blank = message.find(' ');
  if (blank == 0 || blank == std::string_view::npos || blank > max_number_digits) {
    return failure("a call starts with its number");
  }
  std::uint64_t number = 0;
  for (const char digit : message.substr(0, blank)) {
    if (digit < '0' || digit > '9') return failure("a call starts with its number");
    number = number * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return number;
}

// Does not check the digits before the blank; that is left to read_call_number.
Result<BridgeCall> read_call(std::string_view message) {
  const auto blank = message.find(' ');
  if (blank == std::string_view::npos) return failure("a call starts with its number");
  RUVO_TRY_VALUE(call, parse_page_json(message.substr(blank + 1)));
  if (!call.is_object()) return failure("a call is a JSON object");
  const auto command = call.find("command");
  if (command == call.end() || !command->is_string()) return failure("a call names a command");
  BridgeCall out{command->get<std::string>()};
  // Without "args" the default empty object stays.
  if (const auto args = call.find("args"); args != call.end()) out.args = std::move(*args);
  return out;
}

std::string answer_text(std::uint64_t number, const Answer& answer) {
  // The replace handler substitutes invalid UTF-8 in the answer, where dump would otherwise throw.
  return nlohmann::json{{"id", number}, {"ok", answer.ok}, {"value", answer.value}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ruvo
