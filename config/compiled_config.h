// The application's compiled-in configuration, assembled once at start-up from constants.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/app_config.h"
#include "services/opener/link_schemes.h"

namespace ruvo::config {

inline constexpr std::string_view product_name = "Ruvo";
inline constexpr std::string_view package_description = "Ruvo - AI Legal Assistant Desktop App";
inline constexpr std::string_view package_name = "ruvo-app";

// Parses only what must be parsed (the two locations, the version and the grant patterns);
// every value was validated when the program was built, so a failure is a build defect.
Result<AppConfig> compiled_config();

// The link schemes this build hands to other programs: the defaults and EXTRA_LINK_SCHEMES.
const LinkSchemes& link_schemes();

}  // namespace ruvo::config
