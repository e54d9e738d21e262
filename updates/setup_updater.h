// The background update task.
#pragma once

#include "platform/app.h"

namespace ruvo {

// Runs on a worker thread for the life of the application.
void setup_updater(AppHandle app);

}  // namespace ruvo
