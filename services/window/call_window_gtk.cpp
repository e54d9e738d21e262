/*
 * Finds the window a page's call is about and converts GTK's logical measures into JSON for the
 * commands that share these helpers.
 */
#include "services/window/call_window_gtk.h"

#include <string>

#include "bridge/page_args.h"

namespace ruvo::gtk {

Result<WebWindow*> call_window(GtkApp& app, const PageCall& call, std::string_view command) {
  const PageArgs args(call.args, command);
  std::string name = call.window_label;
  if (args.contains("label")) {
    RUVO_TRY_VALUE(label, args.string("label"));
    name = std::move(label);
  }
  WebWindow* window = app.web_window(name);
  // A known label whose window has no native window fails just like an unknown one.
  if (!window || !window->native_window()) return failure("window not found: " + name);
  return window;
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

nlohmann::json size_json(long width, long height) { return {{"width", width}, {"height", height}}; }

nlohmann::json point_json(long x, long y) { return {{"x", x}, {"y", y}}; }

}  // namespace ruvo::gtk
