// Page permissions: which service commands ("plugin:" + service + "|" + command) a page may
// call, from which window and webview, and from which page origin.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/url.h"

namespace ruvo {

// A WHATWG URL pattern for https/http page URLs: components left out of the text, and a path
// that is empty or "/", match anything; "*" in a component stands for any run of characters.
class UrlPattern {
 public:
  static Result<UrlPattern> parse(std::string_view text);
  bool matches(const ParsedUrl& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string port_;  // "" matches the scheme's default port only
  std::string path_;
  std::string query_;
  std::string fragment_;
};

// Glob with "*" for any run of characters (including none); every other character is literal.
bool glob_match(std::string_view pattern, std::string_view text);

// Where the calling page comes from: the web service's own pages (the frontend location) or the
// platform's own address, or any other site.
enum class OriginKind { own_pages, remote };

struct GrantEntry {
  OriginKind origin = OriginKind::own_pages;
  std::optional<UrlPattern> remote_pattern;  // set for remote entries
  std::vector<std::string> windows;          // label globs
  std::vector<std::string> webviews;         // label globs
  std::optional<std::uint64_t> scope_id;
};

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Permission {
  std::string identifier;                 // "allow-open-url"
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  ScopeValues scope;
};

struct PermissionSet {
  std::string identifier;                 // "default"
  std::vector<std::string> permissions;   // identifiers, possibly of other services
};

struct ServicePermissions {
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> sets;
};

using GrantTable = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct PermissionData {
  GrantTable grants;
  GrantTable refusals;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
  bool own_commands_declared = false;
  std::map<std::string, ServicePermissions, std::less<>> catalog;
};

struct CallOrigin {
  OriginKind kind = OriginKind::remote;
  ParsedUrl url;
};

// The platform's own address for pages it serves from inside the program.
inline constexpr std::string_view local_page_scheme = "ruvo";
inline constexpr std::string_view local_page_host = "localhost";

// The application's own pages when the page is on the platform's own address or has the
// frontend's scheme, host and port; remote otherwise.
CallOrigin call_origin(const ParsedUrl& page_url, const ParsedUrl& frontend_url);

// The grant entries that admit the call, or nullopt when it is refused.
std::optional<std::vector<const GrantEntry*>> decide_access(const PermissionData& data,
                                                            std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const CallOrigin& origin);

// A value passes a scope when it matches an allow value's "url" glob and no deny value's.
bool scope_allows_url(const ScopeValues& scope, std::string_view url);

std::string acl_refusal_text(std::string_view key);

// The URL opener's check before "open_url" opens `url`: the scopes of the admitting entries
// together with the opener's global scope must allow it.
Result<> check_open_url_scope(const PermissionData& data,
                              const std::vector<const GrantEntry*>& grants, std::string_view url);

std::string open_url_refusal_text(std::string_view url);

}  // namespace ruvo
