// JSON text from a page is untrusted: its size is bounded before it is parsed, its nesting while
// it is parsed.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ruvo {

inline constexpr std::size_t max_page_json_depth = 128;
inline constexpr std::size_t max_page_json_bytes = 64 * 1024 * 1024;

Result<nlohmann::json> parse_page_json(std::string_view text);

}  // namespace ruvo
