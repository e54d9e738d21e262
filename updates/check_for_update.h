// One update check, which announces an offered update to the pages.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "updates/error_line.h"
#include "updates/updater.h"

namespace ruvo::updates {

// How a check ended, for a person who asked for it and waits for an answer.
struct UpdateCheckOutcome {
  // managed: the policy turned updates off, and nothing was asked.
  enum class Kind { up_to_date, offered, failed, managed };
  Kind kind = Kind::up_to_date;
  std::string version;  // offered: the version on offer
  std::string error;    // failed: the error's text
};

// Runs on a worker task. Emits "update-available" with {"body", "version"} when a newer version
// is offered; a failure writes one "[updater] ..." line and nothing else happens. Where the
// policy turned updates off, nothing is asked, emitted or written.
void check_for_update(const AppHandle& handle);
UpdateCheckOutcome check_for_update(App& app, const UpdaterOptions& options,
                                    const ErrorLineSink& write_line,
                                    CheckOrigin origin = CheckOrigin::schedule);

// The event's payload: "body" (the notes, or null) and "version". Its text lists "body" first,
// as the object's keys are kept sorted.
nlohmann::json update_available_payload(const AvailableUpdate& update);

}  // namespace ruvo::updates
