// The update service's settings in the application configuration ("updater"), and the check of
// its endpoints that registering the service at start-up makes.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/app_config.h"

namespace ruvo::updates {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 of a minisign public key file
};

// Absent settings give no endpoints; values of the wrong type are errors.
Result<UpdaterSettings> read_updater_settings(const AppConfig& config);

// Every endpoint must be an https URL. Start-up calls this when it registers the update
// service and ends with status 101 when it fails.
Result<> check_updater_endpoints(const AppConfig& config);

}  // namespace ruvo::updates
