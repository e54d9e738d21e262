// A development build trusts one more CA for its local service, besides the system store.
#pragma once

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class DevTlsTrust {
 public:
  // With no CA (a production build) or one that cannot be read, the view trusts only the
  // system store.
  DevTlsTrust(const std::string& ca_pem, WebKitWebView* view);
  ~DevTlsTrust();
  DevTlsTrust(const DevTlsTrust&) = delete;
  DevTlsTrust& operator=(const DevTlsTrust&) = delete;

  // Loads `uri` in the view. With a development CA, the service's certificate is fetched and
  // allowed first, so that the first page meets it trusted instead of failing on it and being
  // loaded again; a service that cannot be reached is left to the page's own load.
  void load(const std::string& uri);

 private:
  struct Prefetch;
  static void on_client_event(GSocketClient*, GSocketClientEvent event, GSocketConnectable*,
                              GIOStream* connection, gpointer prefetch);
  static gboolean on_prefetch_certificate(GTlsConnection*, GTlsCertificate* certificate,
                                          GTlsCertificateFlags, gpointer prefetch);
  static void on_prefetched(GObject* client, GAsyncResult* result, gpointer prefetch);

  static gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_resource(WebKitWebView* view, WebKitWebResource* resource,
                          WebKitURIRequest* request, gpointer self);
  static void on_resource_tls_errors(WebKitWebResource* resource, GTlsCertificate* certificate,
                                     GTlsCertificateFlags errors, gpointer data);

  WebKitWebView* view_;
  GObjectPtr<GTlsCertificate> ca_;
  GObjectPtr<GCancellable> prefetching_;
  SignalConnection tls_errors_;
  SignalConnection resources_;
};

}  // namespace ruvo::gtk
