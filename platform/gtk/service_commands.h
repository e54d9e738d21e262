// The page commands of the platform's services on this backend, each group registered by one
// call while the application sets up its page dispatch.
#pragma once

#include <gio/gio.h>

#include "platform/app.h"
#include "platform/dispatch.h"
#include "platform/event_listeners.h"

namespace ruvo::gtk {

// "app", "path", "resources", and the refusals of "menu", "tray" and "image".
void add_core_commands(CommandDispatch& dispatch, App& app, EventListeners& listeners);

// The URL opener's commands: URLs and folders go to the desktop's own handlers; items are
// shown by the file manager over `bus` (org.freedesktop.FileManager1), or their folder opened.
void add_url_opener_commands(CommandDispatch& dispatch, App& app, GDBusConnection* bus);

// Launch at login through the user's XDG autostart folder, for this executable.
void add_launch_at_login_service(CommandDispatch& dispatch, const AppConfig& config);

}  // namespace ruvo::gtk
