// What a firm's administrator decides for the updates of every user of a computer, in a file
// that only root may change: /etc/<identifier>/policy.json, for instance
//   {"updates": "on-request", "mirror": "https://updates.example.org/ruvo/latest.json",
//    "proxy": "http://proxy.example.org:3128"}
// Every key may be left out. Without the file, updates work as they always have.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updates/error_line.h"

namespace ruvo::updates {

enum class UpdateMode {
  automatic,   // the schedule checks, and a person may check
  on_request,  // only a person's check (the status-area icon, the page's install command)
  off,         // no check at all: the firm deploys new versions through its own channel
};

struct UpdatePolicy {
  UpdateMode mode = UpdateMode::automatic;
  // An https manifest URL asked instead of the built-in endpoint. Packages are still verified
  // with the built-in key, so a mirror can withhold a release but never forge one.
  std::optional<std::string> mirror;
  // The proxy for every update request instead of the desktop's, as a URL
  // (http://host:port, socks5://host:port, ...).
  std::optional<std::string> proxy;
};

// The page's answer to the install command when the policy turned updates off.
inline constexpr std::string_view managed_updates_text =
    "Actualizaciones gestionadas por su organización";

// "/etc/<identifier>/policy.json".
std::filesystem::path update_policy_path();

// The policy in the file at `path`. No file gives the defaults without a word; a file that
// anyone but root may change, or that is not a valid policy, gives the defaults and one line
// for standard error that says why.
UpdatePolicy read_update_policy(const std::filesystem::path& path, const ErrorLineSink& warn);

// The installation's policy, read from update_policy_path() the first time it is asked for
// (start-up asks at once) and kept for the life of the process.
const UpdatePolicy& installation_update_policy();

}  // namespace ruvo::updates
