// The release server's answer to a check, read as the update check reads it: the JSON, the
// manifest in either form, the package for each kind of installation, and the version decision
// against the installed version. Versions themselves are read from the same bytes.
#include <array>
#include <cstdint>

#include "base/semver.h"
#include "fuzz_input.h"
#include "updates/manifest.h"

namespace {

using namespace ruvo;

const std::array<updates::Identity, 3> identities = {{
    {"linux", "x86_64", "app"},
    {"linux", "aarch64", "deb"},
    {"darwin", "aarch64", "app"},
}};

// The order must be a total order, and a version's text must read back as the same version.
void check_version(const SemVer& version) {
  const auto reread = parse_semver(version.to_string());
  fuzz::require(reread.ok() && reread.value() == version, "a version's text reads back");
  for (const char* text : {"0.0.0", "2.0.2", "2.0.2-beta.1", "2.0.2+build.5", "18446744073709551615.0.0"}) {
    const SemVer other = parse_semver(text).value();
    fuzz::require((version <=> other) == (0 <=> (other <=> version)), "the order is antisymmetric");
    fuzz::require((version == other) == (version.to_string() == other.to_string()),
                  "equal versions are written alike");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  if (const auto version = parse_semver(text)) check_version(version.value());

  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  const auto manifest = updates::read_manifest(json);
  if (!manifest) return 0;
  check_version(manifest->version);

  static const SemVer installed = parse_semver("2.0.2").value();
  for (const auto& identity : identities) {
    const auto package = updates::choose_package(manifest.value(), identity);
    if (!package) continue;
    fuzz::require(!package->url.empty(), "a chosen package has an address");
    const bool offered = manifest->version > installed;
    fuzz::require(!offered || !(manifest->version <= installed), "an offer is newer");
  }
  return 0;
}
