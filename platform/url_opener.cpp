#include "platform/url_opener.h"

#include <algorithm>

#include "platform/acl.h"

namespace ruvo {

bool is_openable_url(std::string_view url) {
  return std::ranges::any_of(openable_url_patterns,
                             [url](std::string_view pattern) { return glob_match(pattern, url); });
}

}  // namespace ruvo
