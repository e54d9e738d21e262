// Builders of the GTK backend.
#pragma once

#include <memory>
#include <string>

#include "base/url.h"
#include "platform/window_builder.h"

namespace ruvo::gtk {

class GtkApp;

std::unique_ptr<WindowBuilder> make_window_builder(GtkApp& app, std::string label, ParsedUrl url);

}  // namespace ruvo::gtk
