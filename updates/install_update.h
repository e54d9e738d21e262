// The body of the "install_update" page command.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/app.h"
#include "updates/bundle_install.h"
#include "updates/updater.h"

namespace ruvo::updates {

inline constexpr std::string_view update_progress_event = "update-progress";
inline constexpr std::string_view update_finished_event = "update-finished";

// How a pass ended that did not fail: the page's answer is null when nothing was offered; a
// restart gets no answer at all.
enum class InstallOutcome { nothing_offered, restarting };

// What a pass needs from its surroundings; tests replace them.
struct InstallUpdateOptions {
  updates::UpdaterOptions updater;
  updates::InstallerOptions installer;
};

// Runs on a worker thread. Checks, downloads with progress events, verifies, installs and asks
// the application to restart into the new bundle. Passes may check and download side by side,
// but their installations queue: one waits until the other has ended, and once one has
// installed, later ones install nothing and wait for the same restart.
Result<InstallOutcome> install_update(const AppHandle& app);
Result<InstallOutcome> install_update(App& app, const InstallUpdateOptions& options);

// The "update-progress" payload: {"downloaded": chunk length, "total": length or null}.
nlohmann::json update_progress_payload(std::size_t downloaded, std::optional<std::uint64_t> total);

}  // namespace ruvo::updates
