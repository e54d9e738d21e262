// An update check that a person asked for, from the status-area icon or the title area: the
// same check as the schedule's, then a desktop notification that says how it ended.
#pragma once

#include <string>

#include "platform/app.h"
#include "updates/check_for_update.h"

namespace ruvo {

// One notification, replaced by the next check's.
inline constexpr const char* update_check_notification_id = "update-check";

struct UpdateCheckAnswer {
  std::string title;
  std::string body;
};

// In the person's language; `installed_version` is the running build's.
UpdateCheckAnswer update_check_answer(const updates::UpdateCheckOutcome& outcome,
                                      const std::string& installed_version);

// Runs on a worker task; the notification is shown on the main thread.
void check_for_update_and_answer(const AppHandle& app);

}  // namespace ruvo
