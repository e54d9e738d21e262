#include "updates/install_update.h"

#include <exception>
#include <memory>
#include <mutex>

#include "updates/restart_target.h"

namespace ruvo::updates {
namespace {

// Installations of one process run one at a time; the application whose restart is already
// asked for installs nothing more.
struct InstallationQueue {
  std::mutex mutex;
  std::weak_ptr<App> restarting;
};

InstallationQueue& installation_queue() {
  static InstallationQueue queue;
  return queue;
}

Result<> install_and_restart(App& app, const UpdateService& service, Installation installation,
                             std::string_view signature) {
  InstallationQueue& queue = installation_queue();
  std::lock_guard lock(queue.mutex);
  if (queue.restarting.lock().get() == &app) return success();
  {
    // The working folder, which now holds the old bundle, goes before the restart can end the
    // process.
    Installation done = std::move(installation);
    auto installed = done.install(signature);
    if (!installed) return installed;
  }
  queue.restarting = app.weak_from_this();
  app.restart(restart_executable(service.bundle_path(), service.executable()));
  return success();
}

Result<InstallOutcome> run_pass(App& app, const InstallUpdateOptions& options) {
  RUVO_TRY_VALUE(service, UpdateService::create(app.config(), options.updater));
  // A person accepted the offer in the page: a staged release installs as a person's check
  // offers it.
  RUVO_TRY_VALUE(offered, service.check(CheckOrigin::person));
  if (!offered.has_value()) return InstallOutcome::nothing_offered;

  // The package goes into the installation's working folder, which a folder that is not the
  // program's own never gets.
  InstallerOptions installer = options.installer;
  // The administrator step runs the installed program itself: the running shell, which takes
  // the step's command line without looking for a running instance.
  if (installer.root_program.empty()) installer.root_program = service.executable();
  RUVO_TRY_VALUE(installation, Installation::begin(service.bundle_path(), std::move(installer)));

  // Emission failures change nothing for the installation.
  auto downloaded = service.download(
      *offered, installation.package_file(),
      [&app](std::size_t length, std::optional<std::uint64_t> total) {
        (void)app.emit(update_progress_event, update_progress_payload(length, total));
      },
      [&app] { (void)app.emit(update_finished_event, nullptr); });
  if (!downloaded) return std::move(downloaded).take_error();

  RUVO_TRY(install_and_restart(app, service, std::move(installation), offered->signature));
  return InstallOutcome::restarting;
}

}  // namespace

nlohmann::json update_progress_payload(std::size_t downloaded, std::optional<std::uint64_t> total) {
  // The object's keys are kept sorted, so its text lists "downloaded" before "total".
  nlohmann::json payload = nlohmann::json::object();
  payload["downloaded"] = downloaded;
  payload["total"] = total ? nlohmann::json(*total) : nlohmann::json(nullptr);
  return payload;
}

Result<InstallOutcome> install_update(const AppHandle& app) {
  return install_update(*app, InstallUpdateOptions{});
}

Result<InstallOutcome> install_update(App& app, const InstallUpdateOptions& options) {
  // The pass runs as a task: nothing may escape to the worker thread.
  try {
    return run_pass(app, options);
  } catch (const std::exception& error) {
    return failure(error.what());
  } catch (...) {
    return failure("the update could not be installed");
  }
}

}  // namespace ruvo::updates
