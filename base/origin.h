// Web origins (scheme, host, port) as the shell compares them: the service's own pages are
// those whose origin is the start URL's.
#pragma once

#include <string_view>

namespace ruvo {

// Whether both URLs parse and share scheme, host and effective port. A URL without a host
// (about:blank, data:) shares no origin with anything.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace ruvo
