// The application menu.
#pragma once

#include "platform/app.h"
#include "platform/result.h"

namespace ruvo {

Result<> setup_menu(App& app);

}  // namespace ruvo
