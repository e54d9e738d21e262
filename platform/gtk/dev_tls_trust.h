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
  DevTlsTrust(const DevTlsTrust&) = delete;
  DevTlsTrust& operator=(const DevTlsTrust&) = delete;

 private:
  static gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_resource(WebKitWebView* view, WebKitWebResource* resource,
                          WebKitURIRequest* request, gpointer self);
  static void on_resource_tls_errors(WebKitWebResource* resource, GTlsCertificate* certificate,
                                     GTlsCertificateFlags errors, gpointer data);

  GObjectPtr<GTlsCertificate> ca_;
  SignalConnection tls_errors_;
  SignalConnection resources_;
};

}  // namespace ruvo::gtk
