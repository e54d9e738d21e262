// The page bridge's messages. A call is the page's number for it, a blank, and JSON text
// {"command", "args"}; the answer is JSON text {"id", "ok", "value"}. Calls are untrusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/page_call.h"

namespace ruvo {

// The failure that settles a call that no command answered.
inline constexpr std::string_view unanswered_call_text = "the command gave no answer";

struct BridgeCall {
  std::string command;
  nlohmann::json args = nlohmann::json::object();  // as the page sent it, any JSON value
};

// The call's number; without one the call cannot be answered at all.
Result<std::uint64_t> read_call_number(std::string_view message);
// The call itself, after the number; its failure text is answered to the page.
Result<BridgeCall> read_call(std::string_view message);
std::string answer_text(std::uint64_t number, const Answer& answer);

}  // namespace ruvo
