// Date and time in RFC 3339 form ("2024-05-01T12:00:00Z", "2024-05-01T14:00:00.5+02:00").
#pragma once

#include <chrono>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

struct DateTime {
  std::chrono::sys_seconds utc;    // the instant, whole seconds
  std::chrono::nanoseconds fraction{0};
  std::chrono::minutes offset{0};  // local time minus UTC as written

  bool operator==(const DateTime&) const = default;
};

Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace ruvo::updates
