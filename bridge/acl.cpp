/*
 * Decides whether a page's command call goes through, using only the permission data passed in.
 * call_origin classes the page as own or remote; decide_access takes that origin with the window
 * and webview labels and yields the entries that admit the call. For opening a URL,
 * check_open_url_scope then weighs the URL against the scopes of those entries. They are pointers
 * into the PermissionData, which must outlive them unchanged.
 */
#include "bridge/acl.h"

#include <algorithm>

namespace ruvo {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative: on a mismatch it backtracks only to the last star seen, so no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, so a '*' in the text cannot use up the
    // pattern's star as a plain character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries. With "a*c" on "abcc" the star
      // takes nothing, then "b"; "c" matches but text is left, so the star grows to "bc" and the
      // final "c" matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return failure("invalid URL pattern " + std::string(text) + ": " + url.error());
  if (!url->has_authority || url->host.empty()) {
    return failure("invalid URL pattern " + std::string(text) + ": no host");
  }
  UrlPattern pattern;
  pattern.text_ = text;
  pattern.scheme_ = url->scheme;
  pattern.host_ = url->host;
  if (url->port) pattern.port_ = std::to_string(*url->port);
  pattern.path_ = (url->path.empty() || url->path == "/") ? "*" : url->path;
  pattern.query_ = url->query.value_or("*");
  pattern.fragment_ = url->fragment.value_or("*");
  return pattern;
}

bool UrlPattern::matches(const ParsedUrl& url) const {
  const std::string port = url.port ? std::to_string(*url.port) : "";
  const std::string path = url.path.empty() ? "/" : url.path;
  return glob_match(scheme_, url.scheme) && url.has_authority && glob_match(host_, url.host) &&
         port == port_ && glob_match(path_, path) &&
         glob_match(query_, url.query.value_or("")) &&
         glob_match(fragment_, url.fragment.value_or(""));
}

CallOrigin call_origin(const ParsedUrl& page_url, const ParsedUrl& frontend_url) {
  const bool platform_page =
      page_url.scheme == local_page_scheme && page_url.host == local_page_host;
  const bool frontend_page = page_url.scheme == frontend_url.scheme &&
                             page_url.has_authority && page_url.host == frontend_url.host &&
                             page_url.effective_port() == frontend_url.effective_port();
  return {platform_page || frontend_page ? OriginKind::own_pages : OriginKind::remote, page_url};
}

namespace {

bool origin_matches(const GrantEntry& entry, const CallOrigin& origin) {
  if (entry.origin != origin.kind) return false;
  if (entry.origin == OriginKind::own_pages) return true;
  // A remote entry without a pattern admits no page.
  return entry.remote_pattern && entry.remote_pattern->matches(origin.url);
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return glob_match(pattern, label); });
}

bool admits_caller(const GrantEntry& entry, std::string_view window, std::string_view webview) {
  // One matching label is enough: windows {"main"} with no webviews admits every webview in the
  // window "main". An entry with both lists empty admits no caller.
  return any_glob_matches(entry.windows, window) || any_glob_matches(entry.webviews, webview);
}

}  // namespace

std::optional<std::vector<const GrantEntry*>> decide_access(const PermissionData& data,
                                                            std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const CallOrigin& origin) {
  // Refusals come first, and one that fits ends the decision, however many grants would admit the
  // call.
  if (const auto refused = data.refusals.find(key); refused != data.refusals.end()) {
    for (const GrantEntry& entry : refused->second) {
      if (origin_matches(entry, origin) && admits_caller(entry, window_label, webview_label)) {
        return std::nullopt;
      }
    }
  }
  const auto granted = data.grants.find(key);
  if (granted == data.grants.end()) return std::nullopt;
  std::vector<const GrantEntry*> admitting;
  for (const GrantEntry& entry : granted->second) {
    if (origin_matches(entry, origin) && admits_caller(entry, window_label, webview_label)) {
      admitting.push_back(&entry);
    }
  }
  // An empty list is never returned: having no admitting entry is a refusal, just like a key
  // without grants.
  if (admitting.empty()) return std::nullopt;
  return admitting;
}

bool scope_allows_url(const ScopeValues& scope, std::string_view url) {
  const auto matches = [&](const nlohmann::json& value) {
    // The checks must precede the access: operator[] on a const json needs the key to exist, and
    // get_ref throws for a non-string.
    return value.is_object() && value.contains("url") && value["url"].is_string() &&
           glob_match(value["url"].get_ref<const std::string&>(), url);
  };
  // An empty allow list refuses every URL, and a deny match outweighs any allow match.
  return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

std::string acl_refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

Result<> check_open_url_scope(const PermissionData& data,
                              const std::vector<const GrantEntry*>& grants, std::string_view url) {
  // Scopes are pooled before the test, so a deny value from one entry also blocks a URL that
  // another entry allows. If no scope is found, the URL is refused.
  ScopeValues scope;
  const auto take = [&](const ScopeValues& values) {
    scope.allow.insert(scope.allow.end(), values.allow.begin(), values.allow.end());
    scope.deny.insert(scope.deny.end(), values.deny.begin(), values.deny.end());
  };
  for (const GrantEntry* entry : grants) {
    if (!entry->scope_id) continue;
    if (const auto found = data.command_scopes.find(*entry->scope_id);
        found != data.command_scopes.end()) {
      take(found->second);
    }
  }
  if (const auto global = data.global_scopes.find("opener"); global != data.global_scopes.end()) {
    take(global->second);
  }
  if (!scope_allows_url(scope, url)) return failure(open_url_refusal_text(url));
  return success();
}

std::string open_url_refusal_text(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

}  // namespace ruvo
