// Handing a start over to the instance of the application that already runs, as a second start
// of the shell itself does: the instance's Activate call over the session bus, with the platform
// data that tells it where this start came from.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace ruvo::launcher {

// Where a GApplication publishes its own interface: the identifier as a path, each '.' a '/' and
// each '-' a '_'.
std::string application_object_path(std::string_view identifier);

// What a GtkApplication started again sends with its activation: the current folder and the
// desktop's startup-notification token, when this start was given one. Floating.
GVariant* activation_platform_data();

// Asks the instance that holds `identifier` on the session bus to activate, and waits for its
// answer. Fails when there is no session bus, no instance, or the instance does not answer (one
// that is ending, for instance), with the bus's error text.
Result<> activate_running_instance(std::string_view identifier);

}  // namespace ruvo::launcher
