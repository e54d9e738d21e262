// A web process that ends (a crash, or killed for memory) leaves no blank window: the page the
// person was on is loaded again at once (the start page when that page is what ended it again),
// and when that keeps happening the person is asked first.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "web_features/crash_loop.h"

namespace ruvo::gtk {

class WebProcessRecovery {
 public:
  WebProcessRecovery(WebKitWebView* view, std::string start_url);
  ~WebProcessRecovery();
  WebProcessRecovery(const WebProcessRecovery&) = delete;
  WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_uri(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_response(GtkDialog* dialog, int response, gpointer self);
  void show_message();
  void reload();

  WebKitWebView* view_;
  CrashLoopCounter counter_;
  CrashReloadTarget target_;
  std::string committed_;  // the page the person is on: the last committed address
  bool provisional_ = false;  // while a load has not committed, its address is not the page's
  std::string reload_url_;
  TopLevelPtr message_;  // while shown: answering it destroys it
  SignalConnection terminated_;
  SignalConnection load_changed_;
  SignalConnection uri_changed_;
};

}  // namespace ruvo::gtk
