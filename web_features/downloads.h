// Downloads that the service's pages start: saved in the user's download folder under a safe
// name that replaces nothing, written to a hidden file until complete, and announced as
// desktop notifications. Downloads that other pages start are cancelled.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class Downloads {
 public:
  // `service_url`: a URL of the service; pages of its origin may download.
  Downloads(GApplication* application, WebKitWebView* view, std::string service_url);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  struct Running;

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer running);
  static void on_failed(WebKitDownload*, GError* error, gpointer running);
  static void on_finished(WebKitDownload*, gpointer running);

  void start(WebKitDownload* download);
  void finish(Running& running);
  void notify(const Running& running, const std::string& title, bool done);

  GApplication* application_;
  WebKitWebView* view_;
  std::string service_url_;
  std::string folder_;
  unsigned next_id_ = 1;
  std::map<unsigned, std::unique_ptr<Running>> running_;
  SignalConnection started_;
  SignalConnection decide_policy_;
};

// The folder downloads are saved in: XDG_DOWNLOAD_DIR, else ~/Downloads.
std::string download_folder();

}  // namespace ruvo::gtk
