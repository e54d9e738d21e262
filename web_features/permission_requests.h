// What the page may ask for: notifications are granted to the service's origin; the microphone
// and camera are asked of the person once per origin, natively, and the answer is remembered;
// everything else, and everything from any other origin, is refused.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "web_features/remembered_choices.h"

namespace ruvo::gtk {

class PermissionRequests {
 public:
  PermissionRequests(WebKitWebView* view, std::string service_url, const std::string& identifier);

 private:
  static gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  void decide_media(WebKitWebView* view, WebKitPermissionRequest* request,
                    const std::string& origin);
  void ask(WebKitWebView* view, WebKitPermissionRequest* request, const std::string& origin,
           const std::string& devices);

  std::string service_url_;
  RememberedChoices choices_;
  SignalConnection request_;
};

}  // namespace ruvo::gtk
