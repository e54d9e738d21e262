// Every command group that pages can call, registered on the GTK backend: the groups every
// application has, and those of the services it registered, each by one call.
#pragma once

#include <vector>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "platform/app_builder.h"

namespace ruvo::gtk {

class GtkApp;

// Runs each registered service's own start-up check, in order, and registers its commands with
// `dispatch`; then the commands of the groups every application has. Fails at the first check
// that fails, or on a service this backend does not know.
Result<> add_page_services(GtkApp& app, CommandDispatch& dispatch,
                           const std::vector<ServiceRegistration>& services);

}  // namespace ruvo::gtk
