/*
 * Reads the updater section of the configuration into plain values and, separately, holds its
 * endpoints to https. Reading checks JSON types only; the https rule lives in
 * check_updater_endpoints(), which reads the settings again itself.
 */
#include "updates/updater_settings.h"

#include "config/compiled_config.h"
#include "updates/manifest_url.h"
#include "updates/update_texts.h"

namespace ruvo::updates {

Result<UpdaterSettings> read_updater_settings(const AppConfig& config) {
  UpdaterSettings settings;
  const nlohmann::json* json = config.settings_for(service_names::updater);
  if (!json) return settings;
  if (!json->is_object()) return failure("invalid type for the updater settings: expected an object");
  // A missing key is no error and leaves its field empty.
  if (const auto endpoints = json->find("endpoints"); endpoints != json->end()) {
    if (!endpoints->is_array()) return failure("invalid type for `endpoints`: expected an array");
    for (const auto& endpoint : *endpoints) {
      // One entry of the wrong type rejects the whole list.
      if (!endpoint.is_string()) return failure("invalid type for an endpoint: expected a string");
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (const auto key = json->find("pubkey"); key != json->end()) {
    if (!key->is_string()) return failure("invalid type for `pubkey`: expected a string");
    settings.public_key = key->get<std::string>();
  }
  return settings;
}

Result<> check_updater_endpoints(const AppConfig& config) {
  RUVO_TRY_VALUE(settings, read_updater_settings(config));
  for (const auto& endpoint : settings.endpoints) {
    // The scheme is tested on the normalised form, not on the configured text. An empty list
    // passes.
    RUVO_TRY_VALUE(url, normalised_url(endpoint));
    if (!url.starts_with("https://")) return failure(std::string(insecure_endpoint_text));
  }
  return success();
}

}  // namespace ruvo::updates
