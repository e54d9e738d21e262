#include "updates/check_for_update.h"

#include <cstdio>
#include <exception>
#include <string>

#include "updates/update_texts.h"

namespace ruvo::updates {

void write_to_standard_error(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

nlohmann::json update_available_payload(const AvailableUpdate& update) {
  nlohmann::json payload = nlohmann::json::object();
  payload["body"] = update.notes ? nlohmann::json(*update.notes) : nullptr;
  payload["version"] = update.version;
  return payload;
}

void check_for_update(const AppHandle& handle) {
  check_for_update(*handle, UpdaterOptions{}, write_to_standard_error);
}

namespace {

void run_check(App& app, const UpdaterOptions& options, const ErrorLineSink& write_line) {
  auto service = UpdateService::create(app.config(), options);
  if (!service) {
    write_line(std::string(init_error_prefix) + service.error() + "\n");
    return;
  }
  auto outcome = service->check();
  if (!outcome) {
    write_line(std::string(check_failed_prefix) + outcome.error() + "\n");
    return;
  }
  if (!outcome->has_value()) return;
  // A page that misses the event hears of the offer at the next check.
  (void)app.emit(update_available_event, update_available_payload(*outcome.value()));
}

}  // namespace

void check_for_update(App& app, const UpdaterOptions& options,
                      const ErrorLineSink& write_line) {
  // The check runs as a task: nothing may escape to the worker thread.
  try {
    run_check(app, options, write_line);
  } catch (const std::exception& error) {
    write_line(std::string(check_failed_prefix) + error.what() + "\n");
  } catch (...) {
    write_line(std::string(check_failed_prefix) + "unknown failure\n");
  }
}

}  // namespace ruvo::updates
