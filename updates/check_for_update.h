// One update check, which announces an offered update to the pages.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "updates/updater.h"

namespace ruvo::updates {

// Where the check's failure lines go: standard error, or a test's recorder.
using ErrorLineSink = std::function<void(std::string_view line)>;

void write_to_standard_error(std::string_view line);

// How a check ended, for a person who asked for it and waits for an answer.
struct UpdateCheckOutcome {
  enum class Kind { up_to_date, offered, failed };
  Kind kind = Kind::up_to_date;
  std::string version;  // offered: the version on offer
  std::string error;    // failed: the error's text
};

// Runs on a worker task. Emits "update-available" with {"body", "version"} when a newer version
// is offered; a failure writes one "[updater] ..." line and nothing else happens.
void check_for_update(const AppHandle& handle);
UpdateCheckOutcome check_for_update(App& app, const UpdaterOptions& options,
                                    const ErrorLineSink& write_line);

// The event's payload: "body" (the notes, or null) and "version". Its text lists "body" first,
// as the object's keys are kept sorted.
nlohmann::json update_available_payload(const AvailableUpdate& update);

}  // namespace ruvo::updates
