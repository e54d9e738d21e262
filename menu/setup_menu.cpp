#include "menu/setup_menu.h"

namespace ruvo {

// The menu bar is not built yet.
Result<> setup_menu(App&) { return success(); }

}  // namespace ruvo
