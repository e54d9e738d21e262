// The "app" service: what pages may learn of the program, and the listeners that pages add for
// the application's own events.
#pragma once

#include <string>
#include <string_view>

#include "bridge/dispatch.h"
#include "bridge/event_listeners.h"

namespace ruvo {

// This platform layer's own version, which pages may ask for.
inline constexpr std::string_view platform_version = "1.0.0";

struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
  std::string bundle_type;
};

// Registers "plugin:app|" version, name, identifier, bundle_type and platform_version, and
// "plugin:app|register_listener" ({event, handler} -> null), which adds a listener for the
// calling webview, and "plugin:app|remove_listener" ({event, handler} -> null), which removes
// those of that callback. Application events reach pages through the same listeners as the
// event service's.
void add_app_commands(CommandDispatch& dispatch, AppIdentity identity, EventListeners& listeners);

}  // namespace ruvo
