/*
 * Builds the window's web features in the order their members are declared: offline precedes keys,
 * whose reload callback uses it, and so also outlives keys on destruction.
 */
#include "web_features/web_features.h"

#include "platform/gtk/gtk_app.h"

namespace ruvo::gtk {

WebFeatures::WebFeatures(GtkApp& app, WebKitWebView* view, GtkBox* bars_below,
                         const std::string& start_url)
    : downloads(G_APPLICATION(app.application()), view, start_url),
      notifications(G_APPLICATION(app.application()), view, start_url),
      permissions(view, start_url, app.config().identifier),
      recovery(view, start_url),
      offline(view, start_url),
      keys(view, app.config().identifier, [this] { offline.reload(); }),
      find(view, bars_below) {}

}  // namespace ruvo::gtk
