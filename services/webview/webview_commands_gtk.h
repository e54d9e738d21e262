// The "webview" service on GTK: the application's webviews, their place and size, and the
// inspector of a view whose settings allow one.
#pragma once

#include "bridge/dispatch.h"

namespace ruvo::gtk {

class GtkApp;

void add_webview_commands(CommandDispatch& dispatch, GtkApp& app);

}  // namespace ruvo::gtk
