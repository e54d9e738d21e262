// A certificate that only fails for want of the development CA is verified against it and
// then allowed for its host.
#include "platform/gtk/dev_tls_trust.h"

#include "base/url.h"
#include "platform/gtk/main_loop.h"

namespace ruvo::gtk {
namespace {

GObjectPtr<GTlsCertificate> read_ca(const std::string& pem) {
  if (pem.empty()) return {};
  GErrorPtr error;
  return GObjectPtr<GTlsCertificate>::adopt(
      g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), error.out()));
}

bool issued_by(GTlsCertificate* ca, GTlsCertificate* certificate, const ParsedUrl& url) {
  auto identity = GObjectPtr<GSocketConnectable>::adopt(
      g_network_address_new(url.host.c_str(), static_cast<guint16>(url.effective_port())));
  return g_tls_certificate_verify(certificate, identity.get(), ca) == 0;
}

// Loaded again once the failed load has finished failing, so that its end cannot cancel the
// new load.
void load_when_idle(WebKitWebView* view, std::string uri) {
  post_to_main_loop(
      [view = GObjectPtr<WebKitWebView>::add_ref(view), uri = std::move(uri)] {
        webkit_web_view_load_uri(view.get(), uri.c_str());
      },
      G_PRIORITY_DEFAULT_IDLE);
}

}  // namespace

DevTlsTrust::DevTlsTrust(const std::string& ca_pem, WebKitWebView* view) : ca_(read_ca(ca_pem)) {
  if (ca_) tls_errors_ = SignalConnection(view, "load-failed-with-tls-errors",
                                          G_CALLBACK(on_tls_errors), this);
}

gboolean DevTlsTrust::on_tls_errors(WebKitWebView* view, gchar* uri,
                                    GTlsCertificate* certificate, GTlsCertificateFlags,
                                    gpointer self) {
  auto* trust = static_cast<DevTlsTrust*>(self);
  if (!uri || !certificate) return FALSE;
  auto url = parse_url(uri);
  if (!url || url->scheme != "https" || url->host.empty()) return FALSE;
  if (!issued_by(trust->ca_.get(), certificate, url.value())) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                    certificate, url->host.c_str());
  load_when_idle(view, uri);
  return TRUE;
}

}  // namespace ruvo::gtk
