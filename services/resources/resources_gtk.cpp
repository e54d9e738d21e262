/*
 * Turns a page call's window label into that window's resource table, looked up afresh on every
 * call.
 */
#include "services/resources/resources_gtk.h"

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {

ResourceTableOf window_resources(GtkApp& app) {
  return [&app](const PageCall& call) -> ResourceTable* {
    WebWindow* window = app.web_window(call.window_label);
    return window ? &window->resources() : nullptr;
  };
}

}  // namespace ruvo::gtk
