/*
 * Reads the administrator's policy file and turns it into an `UpdatePolicy`. Ownership is checked
 * first, then the text is read up to a size limit, parsed as JSON and validated key by key. Each
 * step reports failure as a reason, which travels up to `read_update_policy`; there it becomes one
 * warning and the defaults are used. The process-wide copy is read once and shared by later
 * callers.
 */
#include "updates/update_policy.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/root_owned.h"
#include "base/url.h"
#include "config/build_settings.h"
#include "updates/manifest_url.h"

namespace ruvo::updates {
namespace {

// A policy is a few lines; anything much larger is not one.
constexpr std::size_t largest_policy = 64 * 1024;

constexpr std::array proxy_schemes{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

// The reasons begin with "it" because the warning puts them after the path of the file.
Result<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure("it cannot be read");
  std::string text;
  // One byte more than the limit is asked for, so that a file of exactly 65,536 bytes passes while
  // a larger one shows itself without being read whole.
  text.resize(largest_policy + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's fail and end flags, which is the normal case;
  // only `bad` means a real read error.
  if (in.bad()) return failure("it cannot be read");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > largest_policy) return failure("it is larger than 64 KiB");
  return text;
}

Result<std::string> string_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_string()) {
    return failure("`" + std::string(key) + "` must be a string, not " + value.type_name());
  }
  return value.get<std::string>();
}

// The match is exact, including case: "Off" is refused, and the whole policy with it.
Result<UpdateMode> read_mode(const nlohmann::json& value) {
  RUVO_TRY_VALUE(text, string_member(value, "updates"));
  if (text == "automatic") return UpdateMode::automatic;
  if (text == "on-request") return UpdateMode::on_request;
  if (text == "off") return UpdateMode::off;
  return failure("`updates` must be \"automatic\", \"on-request\" or \"off\", not \"" + text + "\"");
}

// Values are not repeated in the reasons: a URL may carry a password.
Result<std::string> read_mirror(const nlohmann::json& value) {
  RUVO_TRY_VALUE(text, string_member(value, "mirror"));
  auto url = normalised_url(text);
  // The scheme is tested on the normalised form, but the text is returned as the administrator
  // wrote it.
  if (!url || !url->starts_with("https://")) return failure("`mirror` must be an https URL");
  return text;
}

Result<std::string> read_proxy(const nlohmann::json& value) {
  RUVO_TRY_VALUE(text, string_member(value, "proxy"));
  auto url = parse_url(text);
  // `url` is tested first, so the scheme is not read from a URL that failed to parse; the same
  // order protects the host test below.
  const bool known = url && std::ranges::find(proxy_schemes, url->scheme) != proxy_schemes.end();
  if (!known || url->host.empty()) {
    return failure("`proxy` must be a URL such as http://proxy.example.org:3128 (http, https, "
                   "socks4, socks4a, socks5 or socks5h)");
  }
  return text;
}

Result<UpdatePolicy> parse_policy(std::string_view text) {
  // With exceptions switched off, malformed input comes back as a discarded value, which has to be
  // tested before anything else is asked of it.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return failure("it is not JSON");
  if (!json.is_object()) return failure("it is not a JSON object");
  // Starts from the defaults, so a key left out keeps its default and `{}` is a valid policy. A
  // failure at any key returns before `policy` does, so a partly valid file is not applied in
  // part.
  UpdatePolicy policy;
  for (const auto& [key, value] : json.items()) {
    if (key == "updates") {
      RUVO_TRY_VALUE(mode, read_mode(value));
      policy.mode = mode;
    } else if (key == "mirror") {
      RUVO_TRY_VALUE(mirror, read_mirror(value));
      policy.mirror = std::move(mirror);
    } else if (key == "proxy") {
      RUVO_TRY_VALUE(proxy, read_proxy(value));
      policy.proxy = std::move(proxy);
    } else {
      // Refusing unknown keys makes a misspelt one, such as "update", show up in the warning
      // instead of being passed over.
      return failure("it has an unknown key `" + key + "` (known: updates, mirror, proxy)");
    }
  }
  return policy;
}

Result<UpdatePolicy> read_policy_file(const std::filesystem::path& path) {
  // Ownership before content: a file that a user could have written decides nothing.
  RUVO_TRY(check_only_root_may_change(path));
  RUVO_TRY_VALUE(text, read_text(path));
  return parse_policy(text);
}

}  // namespace

std::filesystem::path update_policy_path() {
  return std::filesystem::path("/etc") / std::string(build::APP_IDENTIFIER) / "policy.json";
}

UpdatePolicy read_update_policy(const std::filesystem::path& path, const ErrorLineSink& warn) {
  struct stat status {};
  // `lstat` does not follow links, so a link whose target is missing still counts as a file and
  // goes on to the checks. Errors other than ENOENT go on as well, rather than passing silently
  // for an absent policy.
  if (lstat(path.c_str(), &status) != 0 && errno == ENOENT) return {};
  auto policy = read_policy_file(path);
  if (policy) return std::move(policy).value();
  warn("[updater] ignoring the update policy " + path.string() + ": " + policy.error() +
       "; updates work as without it\n");
  return {};
}

const UpdatePolicy& installation_update_policy() {
  // The static is initialised once, even when several threads ask at the same time, so the warning
  // appears at most once per process and a changed file takes effect at the next start.
  static const UpdatePolicy policy = read_update_policy(update_policy_path(), write_to_standard_error);
  return policy;
}

}  // namespace ruvo::updates
