/*
 * Runs an update check, words its outcome as a title and a body, and passes both to the main
 * thread to be shown as a notification.
 */
#include "shell_menus/update_check_answer.h"

#include "base/translation.h"

namespace ruvo {

UpdateCheckAnswer update_check_answer(const updates::UpdateCheckOutcome& outcome,
                                      const std::string& installed_version) {
  using Kind = updates::UpdateCheckOutcome::Kind;
  switch (outcome.kind) {
    case Kind::offered:
      return {tr("Ruvo %s is available", outcome.version),
              tr("The Ruvo window offers to install it.")};
    // The error text becomes the body as it stands, without translation.
    case Kind::failed:
      return {tr("Could not check for updates"), outcome.error};
    case Kind::managed:
      return {tr("Updates are managed by your organization"),
              tr("Your IT department installs new versions of Ruvo.")};
    // Leaves the switch for the return below it, which names the installed version as the latest.
    case Kind::up_to_date:
      break;
  }
  return {tr("Ruvo is up to date"), tr("Version %s is the latest.", installed_version)};
}

void check_for_update_and_answer(const AppHandle& app) {
  // A person asked: a staged release is offered to them before the others.
  const auto outcome = updates::check_for_update(*app, updates::UpdaterOptions{},
                                                 updates::write_to_standard_error,
                                                 updates::CheckOrigin::person);
  auto answer = update_check_answer(outcome, app->config().package.version.to_string());
  // The handle is captured by copy and the answer by move, because this function may have returned
  // before the main thread runs the lambda.
  app->run_on_main_thread([app, answer = std::move(answer)] {
    app->notify(update_check_notification_id, answer.title, answer.body);
  });
}

}  // namespace ruvo
