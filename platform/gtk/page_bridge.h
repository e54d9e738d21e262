// The native half of the page bridge of one window: its scripts in the view, calls from the
// page through the app's dispatch, answers and events back to the page.
#pragma once

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class GtkApp;

// The script world that holds the shell-facing half of the bridge.
inline constexpr const char* bridge_world = "ruvo-bridge";

class PageBridge {
 public:
  // Adds the bridge's scripts and message handler to `manager`, the view's content manager,
  // before the view loads anything.
  PageBridge(GtkApp& app, std::string window_label, WebKitUserContentManager* manager,
             WebKitWebView* view);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Runs `source` in the bridge's script world of the top frame.
  void run_in_bridge_world(const std::string& source);

 private:
  void install_scripts(WebKitUserContentManager* manager);

  static gboolean on_call(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);

  GtkApp& app_;
  std::string window_label_;
  GObjectPtr<WebKitWebView> view_;
  // The document that the main frame has committed: the origin of the page's calls.
  std::string committed_uri_;
  SignalConnection call_received_;
  SignalConnection load_changed_;
  SignalConnection uri_changed_;
  SignalConnection web_process_terminated_;
};

}  // namespace ruvo::gtk
