/*
 * Builds the URL a manifest is requested from. form_manifest_url first normalises the endpoint,
 * which percent-encodes braces in the path but leaves those in the query, so it then replaces both
 * spellings of each placeholder and parses the outcome again. The escape predicates decide what
 * normalised_url rewrites in each component; '%' is in none of them, so escapes already present
 * survive.
 */
#include "updates/manifest_url.h"

#include <utility>

#include "base/url.h"

namespace ruvo::updates {
namespace {

std::string hex_escape(unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // The high half of the byte comes first: '+' is 0x2B, so digits 2 and 11 give "%2B".
  return {'%', digits[byte >> 4], digits[byte & 0x0F]};
}

// Bytes that a normalised URL writes percent-encoded in each component.
bool escaped_everywhere(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>';
}
bool escaped_in_path(unsigned char c) {
  return escaped_everywhere(c) || c == '#' || c == '?' || c == '`' || c == '{' || c == '}';
}
bool escaped_in_query(unsigned char c) {
  return escaped_everywhere(c) || c == '#' || c == '\'';
}
bool escaped_in_fragment(unsigned char c) { return escaped_everywhere(c) || c == '`'; }

std::string escape(std::string_view text, bool (*escaped)(unsigned char)) {
  std::string out;
  for (const unsigned char c : text) out += escaped(c) ? hex_escape(c) : std::string(1, c);
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that itself contains `from` is not
  // expanded again and the loop ends.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// GLib hands over an IP-literal host without the brackets that it needs inside a URL.
std::string host_in_url(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

std::string encode_version(std::string_view version) {
  std::string out;
  for (const unsigned char c : version) {
    // Form decoding reads a '+' in a query as a space, which would spoil a version with build
    // metadata. A space and '%' pass unchanged.
    const bool escaped = c < 0x20 || c == '+' || c >= 0x7F;
    out += escaped ? hex_escape(c) : std::string(1, c);
  }
  return out;
}

Result<std::string> normalised_url(std::string_view text) {
  RUVO_TRY_VALUE(url, parse_url(text));
  // Scheme and host come lower-cased, dot segments resolved and a default port dropped.
  std::string out = url.scheme + ":";
  if (url.has_authority) {
    out += "//";
    if (!url.userinfo.empty()) out += url.userinfo + "@";
    out += host_in_url(url.host);
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  out += escape(url.path.empty() && url.has_authority ? "/" : url.path, escaped_in_path);
  if (url.query) out += "?" + escape(*url.query, escaped_in_query);
  if (url.fragment) out += "#" + escape(*url.fragment, escaped_in_fragment);
  return out;
}

Result<std::string> form_manifest_url(std::string_view endpoint, const SemVer& installed,
                                      const Identity& identity) {
  auto url = normalised_url(endpoint);
  if (!url) return url;
  const std::string version = encode_version(installed.to_string());
  // The entries are views into `version` and `identity`, which outlive both loops.
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", version},
      {"target", identity.target},
      {"arch", identity.arch},
      {"bundle_type", identity.bundle_type},
  };
  std::string text = std::move(url).value();
  for (const auto& [name, value] : values) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  // Only a check: the parsed value is dropped and the text is returned as filled.
  RUVO_TRY(parse_url(text));
  return text;
}

}  // namespace ruvo::updates
