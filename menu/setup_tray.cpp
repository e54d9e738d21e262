#include "menu/setup_tray.h"

namespace ruvo {

// The tray icon is not built yet.
Result<> setup_tray(App&) { return success(); }

}  // namespace ruvo
