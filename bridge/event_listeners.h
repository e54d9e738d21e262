// The listeners that pages registered for the application's events, and what their callbacks
// receive. Main thread only: registrations and deliveries both run there.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo {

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

}  // namespace ruvo
