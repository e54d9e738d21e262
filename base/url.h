// URLs as the shell compares them: parsed once by GLib's RFC 3986 parser, never by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ruvo {

struct ParsedUrl {
  std::string text;      // the URL as given
  std::string scheme;    // lower case
  // Userinfo, path, query and fragment stand as written, escapes and stray '%' untouched
  // (dot segments resolved, blanks and non-ASCII bytes escaped): only the host is decoded.
  std::string userinfo;  // empty when absent
  std::string host;      // lower case, percent-decoded; empty when the URL has no authority
  std::optional<int> port;  // nullopt for the scheme's default port or none
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool has_authority = false;

  // The port that a connection would use: the explicit one, else the scheme's default.
  int effective_port() const;
};

// Strict parse of an absolute URL; the error text is the parser's. An http(s), ws(s), ftp or
// file URL with a backslash before its query is refused, since browsers read it as a slash.
// Whatever escapes path, query and fragment hold, they do not make the URL fail.
Result<ParsedUrl> parse_url(std::string_view text);

}  // namespace ruvo
