/*
 * Carries one check from the policy to an outcome: the overload that takes an App guards
 * run_check, which creates the service, asks it and emits the event for an offer. Errors, whether
 * returned or thrown, go through failed, so that the line written and the outcome hold the same
 * text.
 */
#include "updates/check_for_update.h"

#include <exception>
#include <string>

#include "updates/update_texts.h"

namespace ruvo::updates {

nlohmann::json update_available_payload(const AvailableUpdate& update) {
  nlohmann::json payload = nlohmann::json::object();
  payload["body"] = update.notes ? nlohmann::json(*update.notes) : nullptr;
  payload["version"] = update.version;
  return payload;
}

// Nobody waits for this check, so its outcome is dropped; a failure still shows on standard error.
void check_for_update(const AppHandle& handle) {
  (void)check_for_update(*handle, UpdaterOptions{}, write_to_standard_error);
}

namespace {

using Kind = UpdateCheckOutcome::Kind;

UpdateCheckOutcome failed(const ErrorLineSink& write_line, std::string_view prefix,
                          std::string error) {
  write_line(std::string(prefix) + error + "\n");
  return {Kind::failed, {}, std::move(error)};
}

UpdateCheckOutcome run_check(App& app, const UpdaterOptions& options,
                             const ErrorLineSink& write_line, CheckOrigin origin) {
  // Tested before the service is created, so that with updates off not even a setup error is
  // written.
  if (options.policy.mode == UpdateMode::off) return {Kind::managed, {}, {}};
  auto service = UpdateService::create(app.config(), options);
  if (!service) return failed(write_line, init_error_prefix, service.error());
  auto outcome = service->check(origin);
  if (!outcome) return failed(write_line, check_failed_prefix, outcome.error());
  // Two layers: a Result without a value is a failed check, while a value holding no update means
  // there is nothing newer.
  if (!outcome->has_value()) return {Kind::up_to_date, {}, {}};
  // A page that misses the event hears of the offer at the next check.
  (void)app.emit(update_available_event, update_available_payload(*outcome.value()));
  return {Kind::offered, outcome.value()->version, {}};
}

}  // namespace

UpdateCheckOutcome check_for_update(App& app, const UpdaterOptions& options,
                                    const ErrorLineSink& write_line, CheckOrigin origin) {
  // The check runs as a task: nothing may escape to the worker thread.
  try {
    return run_check(app, options, write_line, origin);
  } catch (const std::exception& error) {
    return failed(write_line, check_failed_prefix, error.what());
  } catch (...) {
    return failed(write_line, check_failed_prefix, "unknown failure");
  }
}

}  // namespace ruvo::updates
