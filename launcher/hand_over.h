// Handing a start over to the instance of the application that already runs, as a second start
// of the shell itself does: the instance's Activate call over the session bus, with the platform
// data that tells it where this start came from.
#pragma once

#include <cstddef>

namespace ruvo::launcher {

// An identifier has at most 255 characters (the build checks it); its path one more.
inline constexpr std::size_t object_path_size = 257;

// Where a GApplication publishes its own interface: the identifier as a path, each '.' a '/' and
// each '-' a '_'. False when the identifier is too long for `path`.
bool application_object_path(const char* identifier, char (&path)[object_path_size]);

// Asks the instance that holds `identifier` on the session bus to activate, and waits for its
// answer. False when GIO cannot be loaded, or there is no session bus, no instance, or the
// instance does not answer (one that is ending, for instance); why is never shown, since any of
// these leaves the start to the shell.
bool activate_running_instance(const char* identifier);

}  // namespace ruvo::launcher
