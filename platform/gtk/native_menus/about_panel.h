// The About panel: a GtkAboutDialog filled from the About item's metadata.
#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/menu.h"

namespace ruvo::gtk {

class GtkApp;

// Main thread. Brings `shown` forward when it is open; otherwise opens a panel and keeps it in
// `shown` until it is closed.
void present_about_panel(GtkApp& app, const AboutMetadata& about, TopLevelPtr& shown);

}  // namespace ruvo::gtk
