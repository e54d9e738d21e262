// The update service: asks the release server whether a newer version is offered, and
// downloads and verifies the offered package. Every operation blocks its caller, so it is only
// called from tasks on the runtime's worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "platform/app_config.h"
#include "updates/identity.h"
#include "updates/rfc3339.h"
#include "updates/update_policy.h"

namespace ruvo::updates {

// What the instance needs from its surroundings; tests replace them.
struct UpdaterOptions {
  Identity identity = host_identity();
  // The running program's executable when empty.
  std::filesystem::path executable;
  // PEM certificates trusted besides the system store (and a development build's CA).
  std::string extra_ca_pem;
  // Where a cut download waits for the next attempt; the user's cache folder of the program
  // when empty.
  std::filesystem::path download_folder;
  // The pauses before each new try of a download cut by the network.
  std::vector<std::chrono::milliseconds> download_retry_delays{
      std::chrono::seconds(1), std::chrono::seconds(3), std::chrono::seconds(9)};
  UpdatePolicy policy = installation_update_policy();
  // This user's place for staged releases; rollout_bucket_path() when empty.
  std::filesystem::path rollout_bucket;
};

// Who asked for a check. A staged release is offered to the schedule's checks only within its
// share; a person who asks gets it before the others, unless its share was brought to 0.
enum class CheckOrigin { schedule, person };

// Headers and trust that the package download takes over from the check.
struct RequestSettings {
  std::vector<std::string> headers;
  std::string user_agent;
  std::string extra_ca_pem;
  // The proxy in place of the desktop's (HttpRequest::proxy): the administrator's policy's.
  std::optional<std::string> proxy;
};

struct AvailableUpdate {
  std::string version;  // semantic-version text, leading "v"s removed
  std::optional<std::string> notes;
  std::optional<DateTime> published;
  std::string download_url;
  std::string signature;  // base64 of the minisign signature file, unchanged
  RequestSettings request;
};

// Chunk length and the total length when the answer gave one.
using ChunkCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;
using FinishedCallback = std::function<void()>;

class UpdateService {
 public:
  // Fails with managed_updates_text when the policy turned updates off, so that nothing goes on
  // the wire.
  static Result<UpdateService> create(const AppConfig& config, UpdaterOptions options = {});

  // Nothing when no newer version is offered, or none to `origin` yet.
  Result<std::optional<AvailableUpdate>> check(CheckOrigin origin = CheckOrigin::schedule) const;

  // Downloads the package into the new file `package_file`, resuming a download that the
  // network cut (resumable_download.h), and verifies its signature over the whole file; on any
  // failure the file is gone. `on_chunk` runs once per network chunk that brings new bytes, so
  // that the lengths add up to the package's size; `on_finished` once when the whole package is
  // in the file, and never after a failure.
  Result<> download(const AvailableUpdate& update, const std::filesystem::path& package_file,
                    const ChunkCallback& on_chunk, const FinishedCallback& on_finished) const;

  const std::filesystem::path& bundle_path() const { return bundle_path_; }
  // The executable the bundle path was found from.
  const std::filesystem::path& executable() const { return executable_; }
  // What every request of this instance goes with, and an offer's download after it.
  const RequestSettings& request() const { return request_; }

 private:
  UpdateService() = default;

  std::vector<std::string> endpoints_;
  std::string public_key_;
  SemVer installed_;
  Identity identity_;
  std::filesystem::path bundle_path_;
  std::filesystem::path executable_;
  std::filesystem::path rollout_bucket_;
  RequestSettings request_;
  std::filesystem::path download_folder_;
  std::vector<std::chrono::milliseconds> download_retry_delays_;
};

}  // namespace ruvo::updates
