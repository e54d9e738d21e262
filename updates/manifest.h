// The release manifest served by the release server, in its static form (a "platforms" map)
// or its dynamic form (top-level "url" and "signature"), and the choice of the package in it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/semver.h"
#include "updates/identity.h"
#include "updates/rfc3339.h"

namespace ruvo::updates {

struct PackageRef {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct Manifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // The per cent of installations a staged release is offered to ("rollout"); 100 when the
  // manifest does not stage its release.
  double rollout = 100;
  std::optional<std::map<std::string, PackageRef>> platforms;  // static form when present
  PackageRef package;                                          // dynamic form
};

// A JSON value that is not a valid manifest gives the reason as text.
Result<Manifest> read_manifest(const nlohmann::json& json);

// The dynamic form's package, or the entry of the first platform key that the static form has.
Result<PackageRef> choose_package(const Manifest& manifest, const Identity& identity);

}  // namespace ruvo::updates
