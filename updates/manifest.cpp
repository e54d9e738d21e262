/*
 * Turns release JSON into a Manifest and picks the package that suits an identity. Members are
 * read in a fixed order, and the first bad one fails the whole manifest. A "platforms" object
 * makes the manifest static, with a map of packages; without one it is dynamic, with a single
 * package at the top level. The choice of package relies on that same distinction, so exactly one
 * of the two is filled in.
 */
#include "updates/manifest.h"

#include <string_view>

#include "base/url.h"
#include "updates/update_texts.h"

namespace ruvo::updates {
namespace {

using nlohmann::json;

Error wrong_type(std::string_view member, std::string_view expected) {
  return failure("invalid type for `" + std::string(member) + "`: expected " +
                 std::string(expected));
}

// A member that may be absent or null.
Result<std::optional<std::string>> optional_string(const json& object, std::string_view member) {
  const auto found = object.find(member);
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return wrong_type(member, "a string or null");
  return std::optional<std::string>(found->get<std::string>());
}

// Parsing serves only as a check; the text is returned as it was written, not normalised.
Result<std::string> absolute_url(const std::string& text) {
  auto parsed = parse_url(text);
  if (!parsed) return failure("invalid value for `url`: " + parsed.error());
  return text;
}

Result<PackageRef> read_entry(const std::string& key, const json& entry) {
  if (!entry.is_object()) return wrong_type("platforms." + key, "an object");
  PackageRef package;
  // Both members are proven present and strings before they are read below: operator[] on a const
  // json must not be given a missing key.
  for (const auto* name : {"url", "signature"}) {
    const auto found = entry.find(name);
    if (found == entry.end()) {
      return failure("missing field `" + std::string(name) + "` in `platforms." + key + "`");
    }
    if (!found->is_string()) return wrong_type("platforms." + key + "." + name, "a string");
  }
  RUVO_TRY_VALUE(url, absolute_url(entry["url"].get<std::string>()));
  package.url = std::move(url);
  package.signature = entry["signature"].get<std::string>();
  return package;
}

// "name" is accepted in place of "version". Having both is an error even when one is null, because
// contains() looks only at the key.
Result<SemVer> read_version(const json& object) {
  const bool has_version = object.contains("version");
  if (has_version && object.contains("name")) return failure("duplicate field `version`");
  if (!has_version && !object.contains("name")) return failure("missing field `version`");
  const json& value = has_version ? object["version"] : object["name"];
  if (!value.is_string()) return wrong_type("version", "a string");
  // The view points into the JSON string, so stripping copies nothing. Every leading lowercase v
  // goes: "vv1.2.3" is parsed as "1.2.3", while a capital V is left for the parser to judge.
  std::string_view text = value.get_ref<const std::string&>();
  // Release tags are often written v1.2.3.
  while (text.starts_with('v')) text.remove_prefix(1);
  return parse_semver(text);
}

Result<std::optional<std::map<std::string, PackageRef>>> read_platforms(const json& object) {
  using Platforms = std::optional<std::map<std::string, PackageRef>>;
  // An empty object is not the same as an absent one: it gives an empty map, so the manifest stays
  // static and no package can be chosen from it.
  const auto found = object.find("platforms");
  if (found == object.end() || found->is_null()) return Platforms{};
  if (!found->is_object()) return wrong_type("platforms", "an object or null");
  std::map<std::string, PackageRef> platforms;
  // Entries for other platforms are checked too, so one malformed entry fails the manifest for
  // everyone.
  for (const auto& [key, entry] : found->items()) {
    RUVO_TRY_VALUE(package, read_entry(key, entry));
    platforms.emplace(key, std::move(package));
  }
  return Platforms(std::move(platforms));
}

// A null member counts as missing. Both absences are reported before the URL is parsed, so a bad
// URL with no signature gives the signature's message.
Result<PackageRef> read_dynamic_package(const json& object) {
  RUVO_TRY_VALUE(url, optional_string(object, "url"));
  if (!url.has_value()) return failure(std::string(missing_url_text));
  RUVO_TRY_VALUE(signature, optional_string(object, "signature"));
  if (!signature.has_value()) return failure(std::string(missing_signature_text));
  RUVO_TRY_VALUE(checked, absolute_url(url.value()));
  return PackageRef{std::move(checked), std::move(signature.value())};
}

// A share of 0 holds a published release back from everyone; none means everyone.
Result<double> read_rollout(const json& object) {
  const auto found = object.find("rollout");
  if (found == object.end() || found->is_null()) return 100.0;
  if (!found->is_number()) return wrong_type("rollout", "a number from 0 to 100");
  const double share = found->get<double>();
  // Written as a negated range so that NaN, which fails every comparison, is refused too. 0 and
  // 100 pass; 100.5 does not.
  if (!(share >= 0 && share <= 100)) {
    return failure("invalid value for `rollout`: expected a number from 0 to 100");
  }
  return share;
}

std::string quoted_key_list(const std::array<std::string, 2>& keys) {
  std::string list = "[";
  for (const auto& key : keys) {
    // Size 1 means that only the bracket is there, so the first key gets no comma:
    // ["linux-x86_64-deb", "linux-x86_64"].
    if (list.size() > 1) list += ", ";
    list += "\"" + key + "\"";
  }
  return list + "]";
}

}  // namespace

Result<Manifest> read_manifest(const json& object) {
  if (!object.is_object()) return failure("invalid type: expected a release manifest object");
  Manifest manifest;
  RUVO_TRY_VALUE(version, read_version(object));
  manifest.version = std::move(version);

  RUVO_TRY_VALUE(notes, optional_string(object, "notes"));
  manifest.notes = std::move(notes);

  RUVO_TRY_VALUE(pub_date, optional_string(object, "pub_date"));
  // A manifest may omit the date, but one that is present and malformed is an error.
  if (pub_date.has_value()) {
    auto parsed = parse_rfc3339(pub_date.value());
    if (!parsed) return failure(std::string(invalid_pub_date_prefix) + parsed.error());
    manifest.pub_date = parsed.value();
  }

  RUVO_TRY_VALUE(rollout, read_rollout(object));
  manifest.rollout = rollout;

  RUVO_TRY_VALUE(platforms, read_platforms(object));
  manifest.platforms = std::move(platforms);
  // Top-level "url" and "signature" only count in the dynamic form.
  if (!manifest.platforms) {
    // Read only in the dynamic form, so a static manifest may carry a malformed top-level "url"
    // without failing.
    RUVO_TRY_VALUE(package, read_dynamic_package(object));
    manifest.package = std::move(package);
  }
  return manifest;
}

// A dynamic manifest's package is returned without looking at the identity. In a static one, a deb
// build on linux-x86_64 takes "linux-x86_64-deb" if present, else "linux-x86_64".
Result<PackageRef> choose_package(const Manifest& manifest, const Identity& identity) {
  if (!manifest.platforms) return manifest.package;
  const auto keys = platform_keys(identity);
  for (const auto& key : keys) {
    if (const auto found = manifest.platforms->find(key); found != manifest.platforms->end()) {
      return found->second;
    }
  }
  return failure(std::string(fallback_platforms_prefix) + " `" + quoted_key_list(keys) + "`" +
                 std::string(fallback_platforms_suffix));
}

}  // namespace ruvo::updates
