// The service's page notifications shown as desktop notifications: allowed for the service's
// origin from the start, refused to every other; a click on one brings the window forward.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class PageNotifications {
 public:
  PageNotifications(GApplication* application, WebKitWebView* view, std::string service_url);
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

 private:
  struct Shown {
    GObjectPtr<WebKitNotification> notification;
    SignalConnection closed;
  };

  static void on_initialize_permissions(WebKitWebContext* context, gpointer self);
  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_closed(WebKitNotification* notification, gpointer self);
  static void on_clicked(GSimpleAction*, GVariant* id, gpointer self);

  void clicked(std::uint64_t id);
  void withdraw(std::uint64_t id);

  GApplication* application_;
  WebKitWebView* view_;
  std::string service_url_;
  std::map<std::uint64_t, Shown> shown_;
  SignalConnection initialize_;
  SignalConnection show_;
};

}  // namespace ruvo::gtk
