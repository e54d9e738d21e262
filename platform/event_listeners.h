// The listeners that pages registered through the event service, and its page commands.
// Main thread only: commands and deliveries both run there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch.h"

namespace ruvo {

inline constexpr std::string_view event_listen_key = "plugin:event|listen";
inline constexpr std::string_view event_unlisten_key = "plugin:event|unlisten";
inline constexpr std::string_view event_emit_key = "plugin:event|emit";
inline constexpr std::string_view event_emit_to_key = "plugin:event|emit_to";
inline constexpr std::string_view app_register_listener_key = "plugin:app|register_listener";
inline constexpr std::string_view app_remove_listener_key = "plugin:app|remove_listener";

struct Listener {
  std::uint64_t id = 0;      // given by the shell, answered to "listen"
  std::int64_t handler = 0;  // the page's own number for its callback
};

class EventListeners {
 public:
  std::uint64_t add(const std::string& webview, const std::string& event, std::int64_t handler);
  void remove(const std::string& webview, const std::string& event, std::uint64_t id);
  // Removes the listeners of `event` that call the page's callback `handler`.
  void remove_handler(const std::string& webview, const std::string& event, std::int64_t handler);
  // A new document replaces the page and its callbacks.
  void clear(const std::string& webview);
  // The listeners of `event` in `webview`.
  std::vector<Listener> of(const std::string& webview, const std::string& event) const;
  bool empty(const std::string& webview) const;

 private:
  std::uint64_t next_id_ = 1;
  // webview label -> event name -> listeners
  std::map<std::string, std::map<std::string, std::vector<Listener>, std::less<>>, std::less<>>
      listeners_;
};

// Event names: letters, digits and "-", "/", ":", "_", at most 256 characters.
bool is_valid_event_name(std::string_view name);

// What a page's callbacks receive for one emitted event: {"event", "payload", "handlers"}.
nlohmann::json event_delivery(const std::string& event, const nlohmann::json& payload,
                              const std::vector<Listener>& listeners);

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

// Registers "plugin:event|listen" ({event, handler} -> listener id) and "plugin:event|unlisten"
// ({event, eventId} -> null) for the calling webview, and "plugin:event|emit" ({event, payload}
// -> null), which hands the event to `emit` like an event of the application; with `emit_to`,
// also "plugin:event|emit_to" ({target, event, payload} -> null).
void add_event_commands(CommandDispatch& dispatch, EventListeners& listeners, EventEmitter emit,
                        TargetedEventEmitter emit_to = {});

// The application's events reach pages through the same listeners: "plugin:app|register_listener"
// ({event, handler} -> null) adds one for the calling webview, "plugin:app|remove_listener"
// ({event, handler} -> null) removes those of that callback.
void add_app_listener_commands(CommandDispatch& dispatch, EventListeners& listeners);

}  // namespace ruvo
