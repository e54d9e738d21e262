/*
 * Splits a URL with GLib into its parts, with scheme and host in lower case and the whole text
 * kept as given. A text that GLib rejects, that holds a NUL, or that has no single reading becomes
 * a failure instead of a URL.
 */
#include "platform/url.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace ruvo {
namespace {

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return text;
}

std::string or_empty(const char* text) { return text ? text : ""; }

int default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return -1;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Browsers read a backslash before the query as a slash in these schemes, so it would end the
// authority where this parser sees user-info: such a text has no single reading.
bool has_ambiguous_backslash(std::string_view scheme, std::string_view text) {
  if (!is_special_scheme(scheme)) return false;
  const std::string_view before_query = text.substr(0, text.find_first_of("?#"));
  return before_query.find('\\') != std::string_view::npos;
}

}  // namespace

int ParsedUrl::effective_port() const { return port.value_or(default_port(scheme)); }

Result<ParsedUrl> parse_url(std::string_view text) {
  GError* raw_error = nullptr;
  const std::string owned(text);
  // GLib reads a C string and would stop at the NUL, while url.text would keep the rest.
  if (owned.find('\0') != std::string::npos) return failure("URL contains a NUL byte");
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(owned.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, &raw_error), &g_uri_unref);
  if (!uri) {
    std::string message = raw_error ? raw_error->message : "unparsable URL";
    g_clear_error(&raw_error);
    return failure(std::move(message));
  }

  ParsedUrl url;
  url.text = owned;
  url.scheme = lower_ascii(or_empty(g_uri_get_scheme(uri.get())));
  if (has_ambiguous_backslash(url.scheme, owned)) {
    return failure("backslash before the query of a " + url.scheme + " URL");
  }
  url.userinfo = or_empty(g_uri_get_userinfo(uri.get()));
  const char* host = g_uri_get_host(uri.get());
  url.has_authority = host != nullptr;
  url.host = lower_ascii(or_empty(host));
  const int port = g_uri_get_port(uri.get());
  if (port >= 0 && port != default_port(url.scheme)) url.port = port;
  url.path = or_empty(g_uri_get_path(uri.get()));
  if (const char* query = g_uri_get_query(uri.get())) url.query = query;
  if (const char* fragment = g_uri_get_fragment(uri.get())) url.fragment = fragment;
  return url;
}

}  // namespace ruvo
