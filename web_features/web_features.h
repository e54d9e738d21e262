// What a person expects of a web app in a window beyond the page itself: downloads, page
// notifications, permission questions, recovery from a crashed web process and from a page that
// failed for want of the network, reload and zoom keys, printing, find in page and a trimmed
// context menu. Built with the view, before its first load.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/window_parts.h"
#include "web_features/downloads.h"
#include "web_features/find_bar.h"
#include "web_features/offline_recovery.h"
#include "web_features/page_keys.h"
#include "web_features/page_notifications.h"
#include "web_features/permission_requests.h"
#include "web_features/web_process_recovery.h"

namespace ruvo::gtk {

class GtkApp;

struct WebFeatures final : WindowPart {
  // `start_url`: the window's first page, whose origin is the service's; `bars_below`: where
  // the find bar goes.
  WebFeatures(GtkApp& app, WebKitWebView* view, GtkBox* bars_below, const std::string& start_url);

  Downloads downloads;
  PageNotifications notifications;
  PermissionRequests permissions;
  WebProcessRecovery recovery;
  OfflineRecovery offline;
  PageKeys keys;
  FindBar find;
};

}  // namespace ruvo::gtk
