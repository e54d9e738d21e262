// A development build trusts one more CA for its local service, besides the system store:
// a certificate that only fails for want of that CA is verified against it and then allowed.
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"
#include "platform/url.h"

namespace ruvo::gtk {
namespace {

bool issued_by_extra_ca(const std::string& pem, GTlsCertificate* certificate,
                        const ParsedUrl& url) {
  GErrorPtr error;
  auto ca = GObjectPtr<GTlsCertificate>::adopt(
      g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), error.out()));
  if (!ca) return false;
  auto identity = GObjectPtr<GSocketConnectable>::adopt(
      g_network_address_new(url.host.c_str(), static_cast<guint16>(url.effective_port())));
  return g_tls_certificate_verify(certificate, identity.get(), ca.get()) == 0;
}

}  // namespace

gboolean WebWindow::on_tls_errors(WebKitWebView* webview, gchar* uri,
                                  GTlsCertificate* certificate, GTlsCertificateFlags,
                                  gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const std::string& pem = window->app_.extra_trusted_ca();
  if (pem.empty() || !uri || !certificate) return FALSE;
  auto url = parse_url(uri);
  if (!url || url->scheme != "https" || url->host.empty()) return FALSE;
  if (!issued_by_extra_ca(pem, certificate, url.value())) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(webview),
                                                    certificate, url->host.c_str());
  // Loaded again once the failed load has finished failing, so that its end cannot cancel
  // the new load.
  struct Reload {
    GObjectPtr<WebKitWebView> webview;
    std::string uri;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* reload = static_cast<Reload*>(data);
        webkit_web_view_load_uri(reload->webview.get(), reload->uri.c_str());
        return G_SOURCE_REMOVE;
      },
      new Reload{GObjectPtr<WebKitWebView>::take(webview), uri},
      +[](gpointer data) { delete static_cast<Reload*>(data); });
  return TRUE;
}

}  // namespace ruvo::gtk
