// Semantic versions (SemVer 2.0.0), ordered with build metadata as the last tie-breaker.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;

  std::string to_string() const;

  // SemVer precedence, then build metadata: none is lower than some, identifiers compared
  // one by one like pre-release identifiers.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

Result<SemVer> parse_semver(std::string_view text);

}  // namespace ruvo
