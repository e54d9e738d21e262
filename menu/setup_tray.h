// The status-area icon and its menu.
#pragma once

#include "platform/app.h"
#include "platform/result.h"

namespace ruvo {

Result<> setup_tray(App& app);

}  // namespace ruvo
