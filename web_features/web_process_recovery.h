// A web process that ends (a crash, or killed for memory) leaves no blank window: the start
// URL is loaded again at once, and when that keeps happening the person is asked first.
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
  static void on_response(GtkDialog* dialog, int response, gpointer self);
  void show_message();
  void reload();

  WebKitWebView* view_;
  std::string start_url_;
  CrashLoopCounter counter_;
  TopLevelPtr message_;  // while shown: answering it destroys it
  SignalConnection terminated_;
};

}  // namespace ruvo::gtk
