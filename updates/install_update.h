// The body of the "install_update" page command.
#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/result.h"

namespace ruvo {

// The answer while this build cannot install updates.
inline constexpr std::string_view install_update_unavailable_text =
    "Installing updates is not available in this build";

// Runs on a worker thread. Checks, downloads with progress events, verifies, installs and
// restarts; returns only when nothing was installed (success) or something failed.
Result<> install_update(const AppHandle& app);

}  // namespace ruvo
