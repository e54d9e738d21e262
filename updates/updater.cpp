/*
 * Finds an update and brings its package to disk in three steps that hang together. create()
 * settles the endpoints, key, proxy and folders once, and the const methods only read them.
 * check() asks the endpoints in order until one answers with a usable manifest or with 204, then
 * weighs that manifest against the installed version and the staged share. The offer it returns
 * carries the URL, signature and request settings, which download() uses together with the
 * service's own public key.
 */
#include "updates/updater.h"

#include <algorithm>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/app_folders.h"
#include "base/current_executable.h"
#include "config/build_settings.h"
#include "updates/bundle_path.h"
#include "updates/http_client.h"
#include "updates/manifest.h"
#include "updates/manifest_url.h"
#include "updates/minisign.h"
#include "updates/resumable_download.h"
#include "updates/rollout_bucket.h"
#include "updates/update_texts.h"
#include "updates/updater_settings.h"

namespace ruvo::updates {
namespace {

constexpr std::string_view product_token = "ruvo-updater";

bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  return std::ranges::any_of(
      headers, [name](const std::string& header) { return is_header_named(header, name); });
}

// Works on a copy of the settings' headers, so the Accept line added here never reaches the
// settings shared by later requests. An Accept header already among them wins over `accept`.
HttpRequest make_request(std::string url, const RequestSettings& settings,
                         std::string_view accept) {
  HttpRequest request{std::move(url), settings.headers, settings.user_agent,
                      settings.extra_ca_pem};
  request.proxy = settings.proxy;
  if (!has_header(request.headers, "Accept")) {
    request.headers.push_back("Accept: " + std::string(accept));
  }
  return request;
}

// One endpoint's answer: a manifest, nothing offered (204), or a reason to go on.
struct EndpointAnswer {
  enum class Kind { manifest, no_content, failed, skipped } kind = Kind::skipped;
  std::optional<Manifest> manifest;
  std::string error;
};

// Takes its parts by value: check() moves the manifest and package in, but the request settings
// are copied, because the service goes on using its own.
AvailableUpdate make_update(Manifest manifest, PackageRef package, RequestSettings request) {
  return AvailableUpdate{
      .version = manifest.version.to_string(),
      .notes = std::move(manifest.notes),
      .published = manifest.pub_date,
      .download_url = std::move(package.url),
      .signature = std::move(package.signature),
      .request = std::move(request),
  };
}

// Whether a staged release reaches this installation now.
bool offered_to(const Manifest& manifest, CheckOrigin origin, const std::filesystem::path& bucket) {
  // The order of these tests matters. A share of 0 is refused before the origin is looked at, so
  // it also holds back a person who asks. At 25, a person gets the release at once, while a
  // scheduled check goes on to compare this installation's place with the 25.
  if (manifest.rollout >= 100) return true;
  if (manifest.rollout <= 0) return false;  // stopped, for everyone
  if (origin == CheckOrigin::person) return true;
  // Without a place of its own the installation waits until the release reaches everyone.
  auto place = rollout_bucket(bucket);
  return place && within_rollout(manifest.rollout, place.value());
}

}  // namespace

Result<UpdateService> UpdateService::create(const AppConfig& config, UpdaterOptions options) {
  if (options.policy.mode == UpdateMode::off) return failure(std::string(managed_updates_text));
  // This is a local copy, so replacing the endpoints below leaves the application configuration as
  // it was.
  RUVO_TRY_VALUE(settings, read_updater_settings(config));
  // The firm's mirror stands in for the release server; the key that verifies stays the same.
  if (options.policy.mirror) settings.endpoints = {*options.policy.mirror};
  // Tested after the mirror is applied, so a configuration without endpoints still works when the
  // policy names a mirror.
  if (settings.endpoints.empty()) return failure(std::string(no_endpoints_text));

  // A given executable is used as it is; only an empty one is looked up. The bundle path is
  // derived from it before it is moved into the service.
  std::filesystem::path executable = std::move(options.executable);
  if (executable.empty()) {
    auto current = current_executable();
    if (!current) return failure(std::string(no_extract_path_text));
    executable = std::move(current).value();
  }
  RUVO_TRY_VALUE(bundle, installed_bundle_path(executable));

  UpdateService service;
  service.endpoints_ = std::move(settings.endpoints);
  service.public_key_ = std::move(settings.public_key);
  service.installed_ = config.package.version;
  service.identity_ = std::move(options.identity);
  service.bundle_path_ = std::move(bundle);
  service.executable_ = std::move(executable);
  service.rollout_bucket_ = options.rollout_bucket.empty() ? rollout_bucket_path()
                                                           : std::move(options.rollout_bucket);
  service.request_.proxy = options.policy.proxy;
  // With version 1.4.2 this reads "ruvo-updater/1.4.2".
  service.request_.user_agent = std::string(product_token) + "/" + config.package.version.to_string();
  // A development build also trusts its local CA; a production build's is empty.
  service.request_.extra_ca_pem = std::string(build::DEV_CA_PEM) + "\n" + options.extra_ca_pem;
  // With both parts empty only the joining newline is left; clearing it makes "no extra
  // certificates" an empty string.
  if (service.request_.extra_ca_pem == "\n") service.request_.extra_ca_pem.clear();
  // The "update" subfolder is added to the default only; a folder from the options is used exactly
  // as given.
  service.download_folder_ = options.download_folder.empty()
                                 ? app_folder(UserFolder::cache, build::APP_IDENTIFIER) / "update"
                                 : std::move(options.download_folder);
  service.download_retry_delays_ = std::move(options.download_retry_delays);
  return service;
}

Result<std::optional<AvailableUpdate>> UpdateService::check(CheckOrigin origin) const {
  // Holds the latest transport or manifest error while the loop goes on to other endpoints. An
  // accepted manifest clears it, so an endpoint that failed earlier does not spoil a later
  // success.
  std::optional<std::string> remembered;
  std::optional<Manifest> manifest;
  for (const auto& endpoint : endpoints_) {
    RUVO_TRY_VALUE(url, form_manifest_url(endpoint, installed_, identity_));

    // Declared inside the loop so that each endpoint starts with an empty body and no bytes of a
    // failed answer run into the next.
    std::string body;
    auto answer = http_get(make_request(std::move(url), request_, "application/json"),
                           [&body](const HttpStatus&, std::span<const std::uint8_t> chunk) {
                             body.append(chunk.begin(), chunk.end());
                             return success();
                           });
    if (!answer) {
      remembered = answer.error();
      continue;
    }
    // A 204 is a full answer: it ends the search with no offer, even when an earlier endpoint
    // failed.
    if (answer->code == 204) return std::optional<AvailableUpdate>{};
    // Other unsuccessful statuses leave `remembered` alone. If the first endpoint cannot be
    // reached and the second answers 404, the first one's error is reported; if all answer 404,
    // the general text below is.
    if (!answer->success()) continue;

    nlohmann::json json;
    try {
      json = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
      // A body that is not JSON ends the whole check, whereas JSON that read_manifest() rejects
      // only moves on to the next endpoint.
      return failure(error.what());
    }
    auto read = read_manifest(json);
    if (!read) {
      remembered = read.error();
      continue;
    }
    remembered.reset();
    manifest = std::move(read).value();
    break;
  }

  if (remembered) return failure(std::move(*remembered));
  if (!manifest) return failure(std::string(no_valid_manifest_text));
  // The platform entry is looked up before the versions are compared.
  RUVO_TRY_VALUE(package, choose_package(*manifest, identity_));
  // An equal version counts as nothing new: 1.4.0 offered to an installed 1.4.0 gives no update,
  // and neither does an older one.
  if (!(manifest->version > installed_)) return std::optional<AvailableUpdate>{};
  if (!offered_to(*manifest, origin, rollout_bucket_)) return std::optional<AvailableUpdate>{};
  return std::optional<AvailableUpdate>(
      make_update(std::move(*manifest), std::move(package), request_));
}

Result<> UpdateService::download(const AvailableUpdate& update,
                                 const std::filesystem::path& package_file,
                                 const ChunkCallback& on_chunk,
                                 const FinishedCallback& on_finished) const {
  // The request settings come from the offer, not from `request_`, so the package is fetched with
  // what the check used.
  const ResumableDownload download{
      make_request(update.download_url, update.request, "application/octet-stream"),
      download_folder_, download_retry_delays_};
  RUVO_TRY_VALUE(digest, download_resumable(download, package_file, on_chunk));
  // Reports that the file is complete, not that it is accepted: the signature is checked only
  // afterwards and can still fail.
  on_finished();

  auto verified = verify_minisign_file(package_file, digest, public_key_, update.signature);
  if (!verified) {
    // An error while removing the file is dropped so that the caller gets the verification error.
    std::error_code ignored;
    std::filesystem::remove(package_file, ignored);
  }
  return verified;
}

}  // namespace ruvo::updates
