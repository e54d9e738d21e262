#include "updates/install_update.h"

namespace ruvo {

// Installing replaces the application itself; until that path exists the command must say so
// rather than report a success that did not happen.
Result<> install_update(const AppHandle&) {
  return failure(std::string(install_update_unavailable_text));
}

}  // namespace ruvo
