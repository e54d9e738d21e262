#include "window/navigation.h"

#include "base/url.h"
#include "bridge/acl.h"

namespace ruvo {

bool is_navigation_allowed(std::string_view url, std::string_view service_host) {
  const auto parsed = parse_url(url);
  // A text the parser cannot read has no host to compare, so it never loads.
  if (!parsed) return false;
  const std::string& scheme = parsed->scheme;
  if (scheme == "https") return parsed->has_authority && parsed->host == service_host;
  if (scheme == "http") return parsed->has_authority && parsed->host == "localhost";
  return scheme == local_page_scheme || scheme == "about";
}

}  // namespace ruvo
