#include "bridge/page_json.h"

namespace ruvo {
namespace {

using nlohmann::json;

// Thrown by the parser callback to end the parse at the first opening past the bound; a callback
// can otherwise only drop values, and the parser would read on to the end of the text.
struct NestingTooDeep {};

}  // namespace

Result<json> parse_page_json(std::string_view text) {
  if (text.size() > max_page_json_bytes) return failure("JSON text is too large");
  // The parser keeps its own stack rather than recursing, and tells the callback the depth of
  // each array or object that it opens (0 for the outermost).
  const auto bound_depth = [](int depth, json::parse_event_t event, json&) {
    const bool opens =
        event == json::parse_event_t::array_start || event == json::parse_event_t::object_start;
    if (opens && static_cast<std::size_t>(depth) >= max_page_json_depth) throw NestingTooDeep{};
    return true;
  };
  json value;
  try {
    value = json::parse(text, bound_depth, /*allow_exceptions=*/false);
  } catch (const NestingTooDeep&) {
    return failure("JSON nesting is too deep");
  }
  if (value.is_discarded()) return failure("invalid JSON text");
  return value;
}

}  // namespace ruvo
