#include "window/navigation.h"

namespace ruvo {

bool is_navigation_allowed(std::string_view) { return false; }

}  // namespace ruvo
