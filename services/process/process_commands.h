// The "process" service: pages may end the program or start it again, as the permission data
// allows (the shell's own grant does not).
#pragma once

#include "bridge/dispatch.h"
#include "platform/app.h"

namespace ruvo {

// Registers "plugin:process|" exit ({code} -> null, then the process ends with `code`) and
// restart (-> null, then the same restart as after an installed update).
void add_process_commands(CommandDispatch& dispatch, App& app);

}  // namespace ruvo
