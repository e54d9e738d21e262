/*
 * Compares two URLs by their parsed parts, not their text.
 */
#include "base/origin.h"

#include "base/url.h"

namespace ruvo {

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = parse_url(a);
  const auto second = parse_url(b);
  // Checking the first host is enough, as the second must equal it.
  if (!first || !second || !first->has_authority || first->host.empty()) return false;
  return first->scheme == second->scheme && first->host == second->host &&
         first->effective_port() == second->effective_port();
}

}  // namespace ruvo
