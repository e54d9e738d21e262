// A certificate that only fails for want of the development CA is verified against it and
// then allowed for its host.
#include "platform/gtk/dev_tls_trust.h"

#include <iostream>
#include <memory>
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

// One fetch of the service's certificate ahead of the first page.
struct DevTlsTrust::Prefetch {
  GObjectPtr<GTlsCertificate> ca;
  GObjectPtr<WebKitWebView> view;
  GObjectPtr<GCancellable> cancellable;
  std::string uri;
};

DevTlsTrust::DevTlsTrust(const std::string& ca_pem, WebKitWebView* view)
    : view_(view), ca_(read_ca(ca_pem)) {
  if (!ca_) return;
  tls_errors_ = SignalConnection(view, "load-failed-with-tls-errors",
                                 G_CALLBACK(on_tls_errors), this);
  resources_ = SignalConnection(view, "resource-load-started", G_CALLBACK(on_resource), this);
}

DevTlsTrust::~DevTlsTrust() {
  if (prefetching_) g_cancellable_cancel(prefetching_.get());
}

void DevTlsTrust::load(const std::string& uri) {
  // A production build has no CA: its start-up does not stop to parse the address.
  const auto https = [&uri] {
    auto url = parse_url(uri);
    return url && url->scheme == "https";
  };
  if (!ca_ || !https()) {
    webkit_web_view_load_uri(view_, uri.c_str());
    return;
  }
  prefetching_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  auto* prefetch = new Prefetch{ca_, GObjectPtr<WebKitWebView>::add_ref(view_), prefetching_, uri};
  auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
  g_socket_client_set_tls(client.get(), TRUE);
  // A local service answers at once; one that hangs must not hold the window's first page.
  g_socket_client_set_timeout(client.get(), 5);
  g_signal_connect(client.get(), "event", G_CALLBACK(on_client_event), prefetch);
  g_socket_client_connect_to_uri_async(client.get(), uri.c_str(), 443, prefetching_.get(),
                                       on_prefetched, prefetch);
}

void DevTlsTrust::on_client_event(GSocketClient*, GSocketClientEvent event, GSocketConnectable*,
                                  GIOStream* connection, gpointer prefetch) {
  if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CONNECTION(connection)) return;
  g_signal_connect(connection, "accept-certificate", G_CALLBACK(on_prefetch_certificate),
                   prefetch);
}

gboolean DevTlsTrust::on_prefetch_certificate(GTlsConnection*, GTlsCertificate* certificate,
                                              GTlsCertificateFlags, gpointer data) {
  auto* prefetch = static_cast<Prefetch*>(data);
  auto host = vouched_host(prefetch->ca.get(), prefetch->uri.c_str(), certificate);
  if (!host) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(
      webkit_web_view_get_context(prefetch->view.get()), certificate, host->c_str());
  return TRUE;
}

// Whatever came of the fetch, the page is asked for, unless the window has gone meanwhile.
void DevTlsTrust::on_prefetched(GObject* client, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Prefetch> prefetch(static_cast<Prefetch*>(data));
  g_signal_handlers_disconnect_by_data(client, data);
  auto connection = GObjectPtr<GSocketConnection>::adopt(
      g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, nullptr));
  if (g_cancellable_is_cancelled(prefetch->cancellable.get())) return;
  if (connection) g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
  webkit_web_view_load_uri(prefetch->view.get(), prefetch->uri.c_str());
}

gboolean DevTlsTrust::on_tls_errors(WebKitWebView* view, gchar* uri,
                                    GTlsCertificate* certificate, GTlsCertificateFlags,
                                    gpointer self) {
  auto* trust = static_cast<DevTlsTrust*>(self);
  auto host = vouched_host(trust->ca_.get(), uri, certificate);
  if (!host) {
    std::cerr << "the certificate for " << (uri ? uri : "a page") << " is not trusted" << std::endl;
    return FALSE;
  }
  std::cerr << "the development CA vouches for " << *host << ": loading " << uri << " again"
            << std::endl;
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
    std::cerr << "the development CA vouches for " << *host << ": "
              << webkit_web_resource_get_uri(resource) << " refused it" << std::endl;
    webkit_web_context_allow_tls_certificate_for_host(trust->context.get(), certificate,
                                                      host->c_str());
  }
}

}  // namespace ruvo::gtk
