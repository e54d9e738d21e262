// A certificate that only fails for want of the development CA is verified against it and
// then allowed for its host.
#include "platform/gtk/dev_tls_trust.h"

#include <optional>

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

// The host whose certificate the development CA vouches for, if it does.
std::optional<std::string> vouched_host(GTlsCertificate* ca, const char* uri,
                                        GTlsCertificate* certificate) {
  if (!uri || !certificate) return std::nullopt;
  auto url = parse_url(uri);
  if (!url || url->scheme != "https" || url->host.empty()) return std::nullopt;
  auto identity = GObjectPtr<GSocketConnectable>::adopt(
      g_network_address_new(url->host.c_str(), static_cast<guint16>(url->effective_port())));
  if (g_tls_certificate_verify(certificate, identity.get(), ca) != 0) return std::nullopt;
  return url->host;
}

// What a resource's handler needs after the view's signal has returned.
struct ResourceTrust {
  GObjectPtr<GTlsCertificate> ca;
  GObjectPtr<WebKitWebContext> context;
};

void forget_resource_trust(gpointer trust, GClosure*) { delete static_cast<ResourceTrust*>(trust); }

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
  if (!ca_) return;
  tls_errors_ = SignalConnection(view, "load-failed-with-tls-errors",
                                 G_CALLBACK(on_tls_errors), this);
  resources_ = SignalConnection(view, "resource-load-started", G_CALLBACK(on_resource), this);
}

gboolean DevTlsTrust::on_tls_errors(WebKitWebView* view, gchar* uri,
                                    GTlsCertificate* certificate, GTlsCertificateFlags,
                                    gpointer self) {
  auto* trust = static_cast<DevTlsTrust*>(self);
  auto host = vouched_host(trust->ca_.get(), uri, certificate);
  if (!host) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                    certificate, host->c_str());
  load_when_idle(view, uri);
  return TRUE;
}

// A request of the page's own can be the first to meet the local service: the offline screen's
// health probe, while the page waits for the service. Its certificate is allowed too, so that
// the page's next load finds it trusted instead of depending on a failure of its own to get
// there.
void DevTlsTrust::on_resource(WebKitWebView* view, WebKitWebResource* resource,
                              WebKitURIRequest*, gpointer self) {
  auto* trust = new ResourceTrust{
      static_cast<DevTlsTrust*>(self)->ca_,
      GObjectPtr<WebKitWebContext>::add_ref(webkit_web_view_get_context(view))};
  g_signal_connect_data(resource, "failed-with-tls-errors", G_CALLBACK(on_resource_tls_errors),
                        trust, forget_resource_trust, GConnectFlags{});
}

void DevTlsTrust::on_resource_tls_errors(WebKitWebResource* resource,
                                         GTlsCertificate* certificate, GTlsCertificateFlags,
                                         gpointer data) {
  auto* trust = static_cast<ResourceTrust*>(data);
  auto host = vouched_host(trust->ca.get(), webkit_web_resource_get_uri(resource), certificate);
  if (host) {
    webkit_web_context_allow_tls_certificate_for_host(trust->context.get(), certificate,
                                                      host->c_str());
  }
}

}  // namespace ruvo::gtk
