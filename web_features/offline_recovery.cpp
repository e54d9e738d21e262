#include "web_features/offline_recovery.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "base/origin.h"

namespace ruvo::gtk {
namespace {

// Stands at the failed page's address so that the page scripts run in it: the window's
// "offline" event shows the offline screen at once, and its health probe goes on asking.
constexpr const char* blank_document =
    "<!doctype html><html><head><meta charset='utf-8'><title>Ruvo</title></head>"
    "<body style='margin:0;background:#fff'>"
    "<script>dispatchEvent(new Event('offline'))</script></body></html>";

bool answered(WebKitWebResource* resource) {
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  return status >= 200 && status < 300;
}

}  // namespace

OfflineRecovery::OfflineRecovery(WebKitWebView* view, std::string service_url)
    : view_(view), service_url_(std::move(service_url)) {
  load_failed_ = SignalConnection(view, "load-failed", G_CALLBACK(on_load_failed), this);
  load_changed_ = SignalConnection(view, "load-changed", G_CALLBACK(on_load_changed), this);
  terminated_ = SignalConnection(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

OfflineRecovery::~OfflineRecovery() {
  if (due_) g_source_remove(due_);
}

void OfflineRecovery::reload() {
  if (failed_page_.empty()) {
    webkit_web_view_reload(view_);
  } else {
    try_in(Clock::duration::zero());
  }
}

gboolean OfflineRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri,
                                         GError* error, gpointer self) {
  auto* recovery = static_cast<OfflineRecovery*>(self);
  const LoadFailure failure{g_quark_to_string(error->domain), error->code};
  // A navigation that a policy ended (a download) did not fail.
  if (!uri || !same_origin(uri, recovery->service_url_) || error->domain == WEBKIT_POLICY_ERROR) {
    return FALSE;
  }
  const bool waits = recovers_by_itself(failure, uri, recovery->service_url_);
  // One line per failed page of the service, so that a window left waiting or on the engine's
  // error page says why.
  std::cerr << "cannot load " << uri << ": " << error->message << " (" << failure.domain << " "
            << failure.code << ")" << (waits ? "; waiting for the service" : "") << std::endl;
  if (!waits) return FALSE;
  recovery->wait_for_service(uri);
  return TRUE;
}

void OfflineRecovery::wait_for_service(const std::string& page) {
  if (failed_page_.empty()) {
    network_.emplace([this] {
      schedule_.start_over();
      try_in(schedule_.wait());
    });
    resources_ = SignalConnection(view_, "resource-load-started", G_CALLBACK(on_resource), this);
  }
  failed_page_ = page;
  // A failed attempt leaves the blank document, with its offline screen, where it is.
  if (!(blank_shown_ || blank_loading_) || blank_page_ != page) show_blank_page(page);
  schedule_.failed();
  try_in(schedule_.wait());
}

void OfflineRecovery::show_blank_page(const std::string& page) {
  blank_page_ = page;
  blank_loading_ = true;
  webkit_web_view_load_alternate_html(view_, blank_document, page.c_str(), page.c_str());
}

void OfflineRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* recovery = static_cast<OfflineRecovery*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  recovery->blank_shown_ = recovery->blank_loading_;
  recovery->blank_loading_ = false;
  if (!recovery->blank_shown_) recovery->recovered();
}

// The blank document went with the web process: a failure after it needs a new one.
void OfflineRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self) {
  static_cast<OfflineRecovery*>(self)->blank_shown_ = false;
}

void OfflineRecovery::try_in(Clock::duration wait) {
  if (due_) g_source_remove(due_);
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  due_ = g_timeout_add(static_cast<guint>(milliseconds), on_due, this);
}

gboolean OfflineRecovery::on_due(gpointer self) {
  auto* recovery = static_cast<OfflineRecovery*>(self);
  recovery->due_ = 0;
  recovery->attempt();
  return G_SOURCE_REMOVE;
}

void OfflineRecovery::attempt() {
  if (failed_page_.empty()) return;
  // This load replaces a blank document still on its way, if any: should it fail, the blank
  // document is loaded again, and should it commit, that commit is the page's.
  blank_loading_ = false;
  webkit_web_view_load_uri(view_, failed_page_.c_str());
}

void OfflineRecovery::recovered() {
  if (failed_page_.empty()) return;
  failed_page_.clear();
  if (due_) g_source_remove(due_);
  due_ = 0;
  schedule_.start_over();
  network_.reset();
  resources_ = {};
  probes_.clear();
}

void OfflineRecovery::on_resource(WebKitWebView*, WebKitWebResource* resource,
                                  WebKitURIRequest* request, gpointer self) {
  auto* recovery = static_cast<OfflineRecovery*>(self);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !is_health_probe(uri, recovery->service_url_)) return;
  Probe probe{resource, {}};
  probe.signals.emplace_back(resource, "finished", G_CALLBACK(on_probe_finished), self);
  probe.signals.emplace_back(resource, "failed", G_CALLBACK(on_probe_failed), self);
  probe.signals.emplace_back(resource, "failed-with-tls-errors",
                             G_CALLBACK(on_probe_certificate), self);
  recovery->probes_.push_back(std::move(probe));
}

void OfflineRecovery::on_probe_finished(WebKitWebResource* resource, gpointer self) {
  auto* recovery = static_cast<OfflineRecovery*>(self);
  if (answered(resource)) recovery->try_in(Clock::duration::zero());
  recovery->forget_probe(resource);
}

// A probe that got through to a server, even one that failed after that, means the service's
// address answers again: the page's own load decides what comes of it. The engine reports a
// certificate it refused either here or as a certificate to check, below.
void OfflineRecovery::on_probe_failed(WebKitWebResource*, GError* error, gpointer self) {
  const LoadFailure failure{g_quark_to_string(error->domain), error->code};
  if (probe_reached_server(failure)) static_cast<OfflineRecovery*>(self)->try_in({});
}

// A certificate to check means a server answered at the service's address; the page's own
// load decides whether it is trusted.
void OfflineRecovery::on_probe_certificate(WebKitWebResource*, GTlsCertificate*,
                                           GTlsCertificateFlags, gpointer self) {
  static_cast<OfflineRecovery*>(self)->try_in(Clock::duration::zero());
}

void OfflineRecovery::forget_probe(WebKitWebResource* resource) {
  std::erase_if(probes_, [resource](const Probe& probe) { return probe.resource == resource; });
}

}  // namespace ruvo::gtk
