// The application menu: About, Hide, Hide Others and Quit, all carried out by the platform.
#pragma once

#include "base/result.h"
#include "platform/app.h"
#include "platform/menu.h"

namespace ruvo {

// The About panel's image, under the application's resource directory.
inline constexpr const char* about_icon_path = "icons/128x128@2x.png";

// What the About item shows: name, version of the running build, copyright, website and the
// icon (none when it cannot be loaded, so the panel shows the application's own).
AboutMetadata about_metadata(App& app);

// Installs the menu bar "Ruvo" with About, separator, Hide, Hide Others, separator, Quit.
Result<> setup_menu(App& app);

}  // namespace ruvo
