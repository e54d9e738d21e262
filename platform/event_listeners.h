// The listeners that pages registered through the event service, and its page commands.
// Main thread only: commands and deliveries both run there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch.h"

namespace ruvo {

inline constexpr std::string_view event_listen_key = "plugin:event|listen";
inline constexpr std::string_view event_unlisten_key = "plugin:event|unlisten";
inline constexpr std::string_view event_emit_key = "plugin:event|emit";

struct Listener {
  std::uint64_t id = 0;      // given by the shell, answered to "listen"
  std::int64_t handler = 0;  // the page's own number for its callback
};

class EventListeners {
 public:
  std::uint64_t add(const std::string& webview, const std::string& event, std::int64_t handler);
  void remove(const std::string& webview, const std::string& event, std::uint64_t id);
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

// Registers "plugin:event|listen" ({event, handler} -> listener id) and "plugin:event|unlisten"
// ({event, eventId} -> null) for the calling webview, and "plugin:event|emit" ({event, payload}
// -> null), which hands the event to `emit` like an event of the application.
void add_event_commands(CommandDispatch& dispatch, EventListeners& listeners, EventEmitter emit);

}  // namespace ruvo
