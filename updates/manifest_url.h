// The manifest URL asked for one endpoint: its placeholders filled with who asks.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/semver.h"
#include "updates/identity.h"

namespace ruvo::updates {

// Control bytes, '+', DEL and non-ASCII bytes become %XX (1.0.0+5 -> 1.0.0%2B5).
std::string encode_version(std::string_view version);

// The URL in its normalised text: scheme and host in lower case, default port dropped, dot
// segments resolved, and bytes that may not stand in the path (braces among them) or the query
// percent-encoded. Braces in a query stay as they are, and so does every escape and stray '%'
// that the text already has.
Result<std::string> normalised_url(std::string_view url);

// Fills {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} (plain in the query,
// percent-encoded in the path) and checks that the result is still a URL.
Result<std::string> form_manifest_url(std::string_view endpoint, const SemVer& installed,
                                      const Identity& identity);

}  // namespace ruvo::updates
