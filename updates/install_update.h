// The body of the "install_update" page command.
#pragma once

#include "platform/app.h"
#include "platform/result.h"

namespace ruvo {

// Runs on a worker thread. Checks, downloads with progress events, verifies, installs and
// restarts; returns only when nothing was installed (success) or something failed.
Result<> install_update(const AppHandle& app);

}  // namespace ruvo
