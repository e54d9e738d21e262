// What the fuzz targets share: the input split into its parts, and a page call answered at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/dispatch.h"
#include "bridge/page_call.h"

namespace ruvo::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The part of `rest` before the first `separator`, which `rest` then starts after; the whole of
// it when there is none.
inline std::string_view take_until(std::string_view& rest, char separator) {
  const auto found = rest.find(separator);
  const std::string_view part = rest.substr(0, found);
  rest = found == std::string_view::npos ? std::string_view{} : rest.substr(found + 1);
  return part;
}

// A property every input must keep; a broken one is a finding like a crash.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The answer of a call from the main window's page at `page_url`, for commands that answer at once.
inline Answer call_page(const CommandDispatch& dispatch, std::string command, nlohmann::json args,
                        std::string page_url) {
  Answer answer{false, "no answer"};
  bool answered = false;
  dispatch.dispatch(PageCall{.command = std::move(command),
                             .args = std::move(args),
                             .window_label = "main",
                             .webview_label = "main",
                             .page_url = std::move(page_url),
                             .reply = Reply([&](Answer given) {
                               answered = true;
                               answer = std::move(given);
                             })});
  require(answered, "every call these services take is answered at once");
  return answer;
}

}  // namespace ruvo::fuzz
