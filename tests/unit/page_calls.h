// A page call made to the shell's command table, as from a page of the service.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/dispatch.h"
#include "bridge/page_call.h"
#include "config/build_settings.h"

namespace ruvo::testing {

// The answer of a command that answers at once, from the main window's page at `page_url`.
inline Answer call_from_page(CommandDispatch& dispatch, const std::string& command,
                             nlohmann::json args,
                             std::string page_url = std::string(build::SERVICE_ORIGIN) +
                                                    "/dashboard") {
  Answer answer{false, "no answer"};
  dispatch.dispatch(PageCall{.command = command,
                             .args = std::move(args),
                             .window_label = "main",
                             .webview_label = "main",
                             .page_url = std::move(page_url),
                             .reply = Reply([&answer](Answer given) { answer = given; })});
  return answer;
}

}  // namespace ruvo::testing
