// The proxy that the desktop's settings give for a URL, as the pages get it: GIO's proxy
// resolver reads the desktop's proxy settings (a PAC file and WPAD through libproxy included)
// and the environment. Blocks the calling worker thread while a PAC file is evaluated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

// What libcurl takes from a proxy URI the resolver gave: the URI itself, "direct://" as empty
// (no proxy), and GIO's generic SOCKS as SOCKS 5 with names resolved by the proxy; nothing for
// a kind of proxy libcurl does not speak.
std::optional<std::string> curl_proxy_of(std::string_view proxy_uri);

// The first of the resolver's answers that libcurl can use, in its form; empty for "direct".
Result<std::string> desktop_proxy_for(const std::string& url);

}  // namespace ruvo::updates
