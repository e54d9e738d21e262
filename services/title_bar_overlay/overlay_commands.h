// The title-bar overlay service's one page command.
#pragma once

#include "bridge/dispatch.h"

namespace ruvo {

// Registers "plugin:titlebar-overlay|show_snap_overlay" (-> null): Linux desktops have no
// snap-layout overlay to show.
void add_title_bar_overlay_commands(CommandDispatch& dispatch);

}  // namespace ruvo
