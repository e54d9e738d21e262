/*
 * Stores page callbacks per webview and event, and shapes the JSON that carries an event to them.
 * A caller takes the listeners of an event with `of` and passes them to `event_delivery`. Removing
 * the last listener of an event also removes the event's entry, which `empty` relies on.
 */
#include "bridge/event_listeners.h"

#include <algorithm>

namespace ruvo {
namespace {

constexpr std::size_t max_event_name_length = 256;

}  // namespace

std::uint64_t EventListeners::add(const std::string& webview, const std::string& event,
                                  std::int64_t handler) {
  // One counter serves all webviews and events, so an id is not given again after its listener is
  // gone.
  const std::uint64_t id = next_id_++;
  listeners_[webview][event].push_back(Listener{id, handler});
  return id;
}

void EventListeners::remove(const std::string& webview, const std::string& event,
                            std::uint64_t id) {
  const auto page = listeners_.find(webview);
  if (page == listeners_.end()) return;
  const auto named = page->second.find(event);
  if (named == page->second.end()) return;
  std::erase_if(named->second, [id](const Listener& listener) { return listener.id == id; });
  // The webview's own entry may stay behind without events; `empty` counts that as empty too.
  if (named->second.empty()) page->second.erase(named);
}

void EventListeners::remove_handler(const std::string& webview, const std::string& event,
                                    std::int64_t handler) {
  const auto page = listeners_.find(webview);
  if (page == listeners_.end()) return;
  const auto named = page->second.find(event);
  if (named == page->second.end()) return;
  // A page may have registered one handler several times for the event; all of those listeners go
  // at once.
  std::erase_if(named->second,
                [handler](const Listener& listener) { return listener.handler == handler; });
  if (named->second.empty()) page->second.erase(named);
}

void EventListeners::clear(const std::string& webview) { listeners_.erase(webview); }

// The result is a copy, so later changes to the table do not disturb a caller that is still
// walking it.
std::vector<Listener> EventListeners::of(const std::string& webview,
                                         const std::string& event) const {
  const auto page = listeners_.find(webview);
  if (page == listeners_.end()) return {};
  const auto named = page->second.find(event);
  if (named == page->second.end()) return {};
  return named->second;
}

bool EventListeners::empty(const std::string& webview) const {
  const auto page = listeners_.find(webview);
  return page == listeners_.end() || page->second.empty();
}

// The length counts bytes, and the ranges are plain ASCII whatever the locale: "app:ready/1"
// passes, "app ready" fails at the space.
bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > max_event_name_length) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == ':' || c == '_';
  });
}

nlohmann::json event_delivery(const std::string& event, const nlohmann::json& payload,
                              const std::vector<Listener>& listeners) {
  // Starting from an explicit array keeps "handlers" a list, not null, when there are no
  // listeners.
  nlohmann::json handlers = nlohmann::json::array();
  for (const Listener& listener : listeners) {
    handlers.push_back({{"id", listener.id}, {"handler", listener.handler}});
  }
  return {{"event", event}, {"payload", payload}, {"handlers", std::move(handlers)}};
}

}  // namespace ruvo
