// The GTK build's composition: the GTK backend, which knows no product, with the program's
// page command groups and web features wired into its hooks.
#pragma once

#include <vector>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "platform/app_builder.h"

namespace ruvo::gtk {

class GtkApp;

// Runs each registered service's own start-up check, in order, and sets it up (its commands
// with `dispatch`, its parts of every window); then the groups every application has and the
// web features of every window. Fails at the first check that fails, or on a service this
// build does not know.
Result<> add_program_parts(GtkApp& app, CommandDispatch& dispatch,
                           const std::vector<ServiceRegistration>& services);

}  // namespace ruvo::gtk
