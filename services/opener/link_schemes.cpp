/*
 * Decides which URI schemes may be handed to other programs and spells them as patterns and
 * protocols. parse_link_schemes and with_extra both pass each scheme through check_link_scheme,
 * and with_extra keeps just the new ones, in lower case, in extra_. The other methods derive their
 * answers from default_link_patterns and extra_ on each call, so there is no second list to keep
 * in step.
 */
#include "services/opener/link_schemes.h"

#include <algorithm>
#include <cctype>

#include "bridge/acl.h"

namespace ruvo {
namespace {

// What a page could use to reach the computer's files, run script or reach the program itself.
constexpr std::array<std::string_view, 6> refused_schemes = {
    "file", "data", "javascript", "blob", "about", local_page_scheme};

bool is_scheme_character(char c) {
  // The cast matters: std::isalnum is undefined for negative values, which a non-ASCII char can
  // be.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view scheme_of_pattern(std::string_view pattern) {
  return pattern.substr(0, pattern.find(':'));
}

}  // namespace

Result<> check_link_scheme(std::string_view scheme) {
  const std::string quoted = "\"" + std::string(scheme) + "\"";
  // The empty test comes first because front() needs at least one character.
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::ranges::all_of(scheme, is_scheme_character)) {
    return failure(quoted + " is not a URI scheme: it begins with a letter, followed by letters, "
                   "digits, '+', '-' or '.'");
  }
  // Compared in lower case, so "FILE" is refused like "file"; the message keeps the caller's
  // spelling.
  if (std::ranges::find(refused_schemes, lower_case(scheme)) != refused_schemes.end()) {
    return failure(quoted + " links are never handed to another program: they reach the "
                   "computer's files, run script or stand for the program itself");
  }
  return success();
}

Result<std::vector<std::string>> parse_link_schemes(std::string_view list) {
  std::vector<std::string> schemes;
  while (!list.empty()) {
    // npos is the largest size_t, so the minimum is the nearer separator, or npos when neither is
    // left. "afirma, msteams;ms-word" is cut at 6, then " msteams;ms-word" at 8, and the last
    // piece is taken whole.
    const std::size_t end = std::min(list.find(','), list.find(';'));
    const std::string_view scheme = trimmed(list.substr(0, end));
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    // Doubled or trailing separators leave empty pieces, which are no error. Repeated schemes are
    // kept here; with_extra drops them.
    if (scheme.empty()) continue;
    RUVO_TRY(check_link_scheme(scheme));
    schemes.push_back(lower_case(scheme));
  }
  return schemes;
}

Result<LinkSchemes> LinkSchemes::with_extra(const std::vector<std::string>& extra) {
  LinkSchemes schemes;
  for (const std::string& scheme : extra) {
    RUVO_TRY(check_link_scheme(scheme));
    const std::string lower = lower_case(scheme);
    const bool known =
        std::ranges::any_of(default_link_patterns,
                            [&](std::string_view pattern) {
                              return scheme_of_pattern(pattern) == lower;
                            }) ||
        std::ranges::find(schemes.extra_, lower) != schemes.extra_.end();
    if (!known) schemes.extra_.push_back(lower);
  }
  return schemes;
}

bool LinkSchemes::admits(std::string_view url) const {
  return std::ranges::any_of(url_patterns(),
                             [url](const std::string& pattern) { return glob_match(pattern, url); });
}

std::vector<std::string> LinkSchemes::url_patterns() const {
  std::vector<std::string> patterns(default_link_patterns.begin(), default_link_patterns.end());
  for (const std::string& scheme : extra_) patterns.push_back(scheme + ":*");
  return patterns;
}

std::vector<std::string> LinkSchemes::protocols() const {
  std::vector<std::string> protocols;
  for (const std::string& pattern : url_patterns()) {
    protocols.push_back(std::string(scheme_of_pattern(pattern)) + ":");
  }
  return protocols;
}

std::vector<std::string> LinkSchemes::extra_protocols() const {
  std::vector<std::string> protocols;
  for (const std::string& scheme : extra_) protocols.push_back(scheme + ":");
  return protocols;
}

}  // namespace ruvo
