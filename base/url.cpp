#include "base/url.h"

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

using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Only the host is decoded: userinfo, path, query and fragment keep their escapes.
constexpr auto parse_flags =
    static_cast<GUriFlags>(G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_ENCODED);

Result<UriPtr> parse_with_glib(const std::string& text) {
  GError* raw_error = nullptr;
  UriPtr uri(g_uri_parse(text.c_str(), parse_flags, &raw_error), &g_uri_unref);
  if (!uri) {
    std::string message = raw_error ? raw_error->message : "unparsable URL";
    g_clear_error(&raw_error);
    return failure(std::move(message));
  }
  return uri;
}

bool starts_escape(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && g_ascii_isxdigit(text[at + 1]) && g_ascii_isxdigit(text[at + 2]);
}

// GLib refuses a '%' that starts no escape, where browsers keep it as a plain character; written
// as "%25" it reads the same and splits the URL at the same places. With `all`, every '%' is
// written so, which keeps GLib from rewriting escapes (hex digits in upper case, escapes of
// letters and digits decoded).
std::string escape_percent_signs(std::string_view text, bool all) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && (all || !starts_escape(text, at))) {
      out += "%25";
    } else {
      out += text[at];
    }
  }
  return out;
}

// A component of a text made by escape_percent_signs(text, true), as it was written. GLib itself
// writes no "%25" there, since no bare '%' is left to escape.
std::string as_written(const char* component) {
  std::string out;
  for (std::string_view rest = component ? component : ""; !rest.empty();) {
    if (rest.starts_with("%25")) {
      out += '%';
      rest.remove_prefix(3);
    } else {
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

std::optional<std::string> optional_as_written(const char* component) {
  if (!component) return std::nullopt;
  return as_written(component);
}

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
  const std::string owned(text);
  if (owned.find('\0') != std::string::npos) return failure("URL contains a NUL byte");
  // Two readings of the same text: one for the host, which is compared decoded, and one for
  // the other components, which are kept exactly as written.
  RUVO_TRY_VALUE(written, parse_with_glib(escape_percent_signs(owned, true)));
  RUVO_TRY_VALUE(decoded, parse_with_glib(escape_percent_signs(owned, false)));
  GUri* uri = decoded.get();

  ParsedUrl url;
  url.text = owned;
  url.scheme = lower_ascii(or_empty(g_uri_get_scheme(uri)));
  if (has_ambiguous_backslash(url.scheme, owned)) {
    return failure("backslash before the query of a " + url.scheme + " URL");
  }
  const char* host = g_uri_get_host(uri);
  url.has_authority = host != nullptr;
  url.host = lower_ascii(or_empty(host));
  const int port = g_uri_get_port(uri);
  if (port >= 0 && port != default_port(url.scheme)) url.port = port;
  url.userinfo = as_written(g_uri_get_userinfo(written.get()));
  url.path = as_written(g_uri_get_path(written.get()));
  url.query = optional_as_written(g_uri_get_query(written.get()));
  url.fragment = optional_as_written(g_uri_get_fragment(written.get()));
  return url;
}

}  // namespace ruvo
