#include "updates/desktop_proxy.h"

#include <gio/gio.h>

#include <array>
#include <memory>

namespace ruvo::updates {
namespace {

struct StrvDeleter {
  void operator()(gchar** list) const { g_strfreev(list); }
};
struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

std::optional<std::string> curl_proxy_of(std::string_view proxy_uri) {
  if (proxy_uri == "direct://") return std::string();
  const auto separator = proxy_uri.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = proxy_uri.substr(0, separator);
  // GIO's "socks" tries every SOCKS version, 5 first, and leaves names to the proxy.
  if (scheme == "socks") return "socks5h" + std::string(proxy_uri.substr(separator));
  constexpr std::array spoken = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  for (std::string_view known : spoken) {
    if (scheme == known) return std::string(proxy_uri);
  }
  return std::nullopt;
}

Result<std::string> desktop_proxy_for(const std::string& url) {
  // The default resolver is shared and safe to ask from any thread.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  GError* raw_error = nullptr;
  std::unique_ptr<gchar*, StrvDeleter> answers(
      g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &raw_error));
  // Owned before either return, so the GError is freed on both paths; after a successful lookup it
  // is null and the deleter does not run.
  std::unique_ptr<GError, ErrorDeleter> error(raw_error);
  if (!answers) {
    return failure("the desktop's proxy for " + url + " cannot be found: " +
                   (error ? error->message : "no answer"));
  }
  for (gchar** answer = answers.get(); *answer; ++answer) {
    if (auto proxy = curl_proxy_of(*answer)) return std::move(*proxy);
  }
  // An empty list has only its terminating null here, which the message reports as "none".
  const gchar* first = answers.get()[0];
  return failure("the desktop's proxy for " + url + " is of a kind the updater cannot use: " +
                 (first ? first : "none"));
}

}  // namespace ruvo::updates
