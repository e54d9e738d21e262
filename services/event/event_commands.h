// The "event" service: pages listen to the application's events and emit their own. Main
// thread only, like the listeners it keeps.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "bridge/event_listeners.h"
#include "bridge/page_args.h"

namespace ruvo {

using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;
// Delivers to the pages of the webview `label` only.
using TargetedEventEmitter = std::function<void(const std::string& label, const std::string& event,
                                                const nlohmann::json& payload)>;

// The webview label an "emit_to" target names, or nullopt for every page. A target is a label
// or {kind, label} with kind "Any", "AnyLabel", "App", "Window", "Webview" or "WebviewWindow";
// "App" reaches no page, which `reaches_pages` reports as false.
struct EmitTarget {
  bool reaches_pages = true;
  std::optional<std::string> label;
};
Result<EmitTarget> decode_emit_target(const nlohmann::json& args);

// The "event" argument: a valid event name.
Result<std::string> event_name_argument(const PageArgs& args);

// Registers "plugin:event|listen" ({event, handler} -> listener id) and "plugin:event|unlisten"
// ({event, eventId} -> null) for the calling webview, and "plugin:event|emit" ({event, payload}
// -> null), which hands the event to `emit` like an event of the application; with `emit_to`,
// also "plugin:event|emit_to" ({target, event, payload} -> null).
void add_event_commands(CommandDispatch& dispatch, EventListeners& listeners, EventEmitter emit,
                        TargetedEventEmitter emit_to = {});

}  // namespace ruvo
