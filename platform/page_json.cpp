/*
 * Turns text into a JSON value, or into a failure that says why: the size limit comes first, then
 * the nesting limit, then the parser, which reports bad input without throwing.
 */
#include "platform/page_json.h"

namespace ruvo {
namespace {

// The parser recurses per nesting level, so depth is checked on the raw text first.
bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    // Brackets inside a string do not count, and an escaped quote does not end it, so ["[["]
    // reaches depth 1, not 3.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

Result<nlohmann::json> parse_page_json(std::string_view text) {
  if (text.size() > max_page_json_bytes) return failure("JSON text is too large");
  if (!nesting_within(text, max_page_json_depth)) return failure("JSON nesting is too deep");
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return failure("invalid JSON text");
  return value;
}

}  // namespace ruvo
