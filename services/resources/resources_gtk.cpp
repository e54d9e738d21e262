#include "services/resources/resources_gtk.h"

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {

ResourceTableOf window_resources(GtkApp& app) {
  return [&app](const PageCall& call) -> ResourceTable* {
    for (WebWindow* window : app.web_windows()) {
      if (window->label() == call.window_label) return &window->resources();
    }
    return nullptr;
  };
}

}  // namespace ruvo::gtk
