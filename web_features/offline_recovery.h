// A page of the service that failed to load for want of a network or a server leaves no engine
// error page: the window keeps the offline screen over a blank document at the page's address
// and loads the page again as soon as the service answers (the offline screen's health probe),
// the network comes back or the computer wakes, and otherwise now and then, less and less often.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "web_features/load_recovery.h"
#include "web_features/network_watch.h"

namespace ruvo::gtk {

class OfflineRecovery {
 public:
  // `service_url`: a page of the service, whose origin is the one recovered.
  OfflineRecovery(WebKitWebView* view, std::string service_url);
  ~OfflineRecovery();
  OfflineRecovery(const OfflineRecovery&) = delete;
  OfflineRecovery& operator=(const OfflineRecovery&) = delete;

  // The person asks for the page again: the failed one while the window waits for the service.
  void reload();

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                 gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                          gpointer self);
  static void on_probe_finished(WebKitWebResource* resource, gpointer self);
  static void on_probe_failed(WebKitWebResource* resource, GError* error, gpointer self);
  static void on_probe_certificate(WebKitWebResource* resource, GTlsCertificate*,
                                   GTlsCertificateFlags, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_due(gpointer self);

  void wait_for_service(const std::string& page);
  void show_blank_page(const std::string& page);
  void try_in(Clock::duration wait);
  void attempt();
  void recovered();
  void forget_probe(WebKitWebResource* resource);

  WebKitWebView* view_;
  std::string service_url_;
  SteadyClock clock_;
  RetrySchedule schedule_{clock_};
  std::string failed_page_;  // empty while nothing waits for the service
  std::string blank_page_;   // the address of the blank document shown, or being loaded
  bool blank_loading_ = false;
  bool blank_shown_ = false;
  guint due_ = 0;
  std::optional<NetworkWatch> network_;
  SignalConnection load_failed_;
  SignalConnection load_changed_;
  SignalConnection terminated_;
  SignalConnection resources_;
  struct Probe {
    WebKitWebResource* resource;
    std::vector<SignalConnection> signals;
  };
  std::vector<Probe> probes_;
};

}  // namespace ruvo::gtk
