// The one application window, "main", showing the web service.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/app.h"
#include "platform/window_builder.h"

namespace ruvo {

inline constexpr std::string_view window_title = "Ruvo";
inline constexpr double window_width = 1280;
inline constexpr double window_height = 800;
inline constexpr double traffic_light_x = 12;
inline constexpr double traffic_light_y = 16;
inline constexpr std::string_view invalid_url_text = "invalid URL";

// Main thread. Builds the window hidden, applies the title-bar treatment, then shows it; the
// first error is returned at once and the later steps do not run. A page never gets a second
// window: what it asks to open in one goes to `on_new_window`.
Result<> setup_window(App& app, NewWindowHandler on_new_window);

}  // namespace ruvo
