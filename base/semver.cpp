/*
 * Turns version text into a SemVer, prints it back and orders two versions. Parsing cuts the
 * suffixes off first, build metadata and then pre-release, and reads the three numbers from what
 * is left; the first part that breaks a rule ends it with a failure. It lets no empty identifier
 * through, which printing relies on to place the dots. Ordering goes from the major number down to
 * the build metadata and stops at the first difference.
 */
#include "base/semver.h"

#include <algorithm>
#include <charconv>

namespace ruvo {
namespace {

bool is_numeric(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (!is_numeric(part)) return failure("invalid " + std::string(what) + " version number");
  if (part.size() > 1 && part[0] == '0') {
    return failure("invalid leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Only digits get this far, so what can still fail is the range: 18446744073709551615 is
  // accepted, 18446744073709551616 is not.
  if (error != std::errc{} || end != part.data() + part.size()) {
    return failure("value of " + std::string(what) + " version number exceeds u64::MAX");
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> ids;
  const std::string_view kind = pre_release ? "pre-release" : "build metadata";
  while (true) {
    const auto dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    // Catches a leading, doubled or trailing dot as well as an empty text, so "1.0.0-" and
    // "1.0.0+" are both refused.
    if (id.empty()) return failure("empty identifier segment in " + std::string(kind));
    if (!std::ranges::all_of(id, is_identifier_char)) {
      return failure("unexpected character in " + std::string(kind));
    }
    // "007" is refused here but accepted as build metadata; "0" and "0a" are accepted in both.
    if (pre_release && is_numeric(id) && id.size() > 1 && id[0] == '0') {
      return failure("invalid leading zero in pre-release identifier");
    }
    ids.emplace_back(id);
    if (dot == std::string_view::npos) return ids;
    text.remove_prefix(dot + 1);
  }
}

// Keeps the last digit, so "000" becomes "0" and not an empty text.
std::string_view without_leading_zeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Numeric identifiers compare numerically (of any length) and sort below alphanumeric ones.
// Build metadata may write numbers with leading zeros; equal numbers then order by length,
// so that only identical identifiers compare equal.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    const std::string_view a_value = without_leading_zeros(a);
    const std::string_view b_value = without_leading_zeros(b);
    // Without leading zeros the number with more digits is the larger, so "10" ranks above "9"
    // with no conversion that could overflow. At equal length, text order is numeric order.
    if (a_value.size() != b_value.size()) return a_value.size() <=> b_value.size();
    if (auto order = a_value.compare(b_value) <=> 0; order != 0) return order;
    return a.size() <=> b.size();
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less
                                               : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  // The shared identifiers are all equal, so the longer list is higher: "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += '.';
    text += id;
  }
  return text;
}

}  // namespace

// For a parsed version this gives back the same text, since parsing drops nothing from the
// identifiers and refuses numbers with leading zeros.
std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." +
                     std::to_string(patch);
  if (!pre_release.empty()) text += "-" + join(pre_release);
  if (!build.empty()) text += "+" + join(build);
  return text;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto order = major <=> other.major; order != 0) return order;
  if (auto order = minor <=> other.minor; order != 0) return order;
  if (auto order = patch <=> other.patch; order != 0) return order;
  // A version with a pre-release is lower than the same version without one.
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto order = compare_identifiers(pre_release, other.pre_release); order != 0) return order;
  return compare_identifiers(build, other.build);
}

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return failure("empty string, expected a semver version");
  SemVer version;
  std::string_view core = text;
  std::string_view build;
  // The '+' is sought before the '-' because build metadata may hold hyphens: "1.0.0+a-b" has no
  // pre-release. A second '+' stays in the metadata and is refused there.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    RUVO_TRY_VALUE(ids, parse_identifiers(build, false));
    version.build = std::move(ids);
  }
  // Only the first '-' separates; "1.0.0-a-b" has the single identifier "a-b".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    RUVO_TRY_VALUE(ids, parse_identifiers(core.substr(dash + 1), true));
    version.pre_release = std::move(ids);
    core = core.substr(0, dash);
  }

  // Searched only now that the suffixes are gone, as their dots would count too: "1.2-3.4" must
  // fail for want of a patch number.
  const auto first_dot = core.find('.');
  if (first_dot == std::string_view::npos) return failure("unexpected end of input while parsing minor version number");
  const auto second_dot = core.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return failure("unexpected end of input while parsing patch version number");
  const std::string_view parts[] = {core.substr(0, first_dot),
                                    core.substr(first_dot + 1, second_dot - first_dot - 1),
                                    core.substr(second_dot + 1)};
  const std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    RUVO_TRY_VALUE(number, parse_number(parts[i], names[i]));
    *fields[i] = number;
  }
  return version;
}

}  // namespace ruvo
