/*
 * Answers show_snap_overlay with success at once, reading no arguments and touching no window.
 */
#include "services/title_bar_overlay/overlay_commands.h"

#include "platform/app_config.h"

namespace ruvo {

void add_title_bar_overlay_commands(CommandDispatch& dispatch) {
  dispatch.add(service_names::title_bar_overlay, "show_snap_overlay",
               [](PageCall call) { call.reply(Answer::success()); });
}

}  // namespace ruvo
