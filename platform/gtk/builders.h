// Builders of the GTK backend.
#pragma once

#include <memory>
#include <string>

#include "base/url.h"
#include "platform/app_builder.h"
#include "platform/gtk/gtk_app.h"
#include "platform/window_builder.h"

namespace ruvo::gtk {

std::unique_ptr<WindowBuilder> make_window_builder(GtkApp& app, std::string label, ParsedUrl url);
// The backend's application builder, with the program's parts that `compose` adds.
std::unique_ptr<AppBuilder> app_builder(Composition compose);

}  // namespace ruvo::gtk
