#include "updates/manifest_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <utility>

namespace ruvo::updates {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  CurlText value;
  if (curl_url_get(url, part, &value.text, 0) != CURLUE_OK || !value.text) return std::nullopt;
  return std::string(value.text);
}

std::string hex_escape(unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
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
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

Result<UrlHandle> parse(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return failure("out of memory");
  const std::string owned(text);
  // Any scheme parses, so that the registration check can name an insecure one.
  const CURLUcode code =
      curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return failure(curl_url_strerror(code));
  return url;
}

}  // namespace

std::string encode_version(std::string_view version) {
  std::string out;
  for (const unsigned char c : version) {
    const bool escaped = c < 0x20 || c == '+' || c >= 0x7F;
    out += escaped ? hex_escape(c) : std::string(1, c);
  }
  return out;
}

Result<std::string> normalised_url(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return std::move(parsed).take_error();
  CURLU* url = parsed->get();

  std::string scheme = url_part(url, CURLUPART_SCHEME).value_or("");
  std::string host = url_part(url, CURLUPART_HOST).value_or("");
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::ranges::transform(host, host.begin(), [](unsigned char c) { return std::tolower(c); });

  std::string out = scheme + "://";
  if (auto user = url_part(url, CURLUPART_USER)) {
    out += *user;
    if (auto password = url_part(url, CURLUPART_PASSWORD)) out += ":" + *password;
    out += "@";
  }
  out += host;
  // CURLUPART_PORT is only set for a port written in the URL; a default one is dropped.
  if (auto port = url_part(url, CURLUPART_PORT)) {
    const bool default_port = (scheme == "https" && *port == "443") ||
                              (scheme == "http" && *port == "80");
    if (!default_port) out += ":" + *port;
  }
  std::string path = url_part(url, CURLUPART_PATH).value_or("/");
  out += escape(path.empty() ? "/" : path, escaped_in_path);
  if (auto query = url_part(url, CURLUPART_QUERY)) out += "?" + escape(*query, escaped_in_query);
  if (auto fragment = url_part(url, CURLUPART_FRAGMENT)) {
    out += "#" + escape(*fragment, escaped_in_fragment);
  }
  return out;
}

Result<std::string> form_manifest_url(std::string_view endpoint, const SemVer& installed,
                                      const Identity& identity) {
  auto url = normalised_url(endpoint);
  if (!url) return url;
  const std::string version = encode_version(installed.to_string());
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
  auto checked = parse(text);
  if (!checked) return std::move(checked).take_error();
  return text;
}

}  // namespace ruvo::updates
