/*
 * Keeps, per webview and event name, which page callbacks want an event, and answers the commands
 * by which pages change that record or send events. Each command decodes its arguments first and
 * answers a failure at the first bad one, before anything is stored or sent; then it acts, and it
 * reports success last. The webview whose listeners change is taken from the call, not from its
 * arguments, so a page alters only its own. Sending goes through the emitter functions given at
 * registration.
 */
#include "platform/event_listeners.h"

#include <algorithm>

namespace ruvo {
namespace {

constexpr std::size_t max_event_name_length = 256;

// On success args is known to be an object, which callers rely on when they read further keys. The
// contains test comes first because operator[] on a const json must not be given a missing key.
Result<std::string> decode_event(const nlohmann::json& args, std::string_view command) {
  if (!args.is_object() || !args.contains("event")) {
    return failure(invalid_args("event", command, "missing required key event"));
  }
  const nlohmann::json& event = args["event"];
  if (!event.is_string() || !is_valid_event_name(event.get_ref<const std::string&>())) {
    return failure(invalid_args(
        "event", command,
        "event name must be non-empty and contain only alphanumeric characters, `-`, `/`, `:` "
        "and `_`"));
  }
  return event.get<std::string>();
}

// Accepts whole numbers that fit std::int64_t. The json library keeps parsed non-negative numbers
// as unsigned, so those are range-checked before the cast: 9223372036854775807 passes, while
// 9223372036854775808 is refused rather than turned negative. Fractions such as 1.5 fail the
// integer test.
Result<std::int64_t> decode_integer(const nlohmann::json& args, const char* key,
                                    std::string_view command) {
  if (!args.contains(key)) {
    return failure(invalid_args(key, command, std::string("missing required key ") + key));
  }
  const nlohmann::json& value = args[key];
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return failure(invalid_args(key, command, "expected an integer"));
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) return failure(invalid_args(key, command, "expected an integer"));
  return value.get<std::int64_t>();
}

void listen(EventListeners& listeners, PageCall call) {
  auto event = decode_event(call.args, "listen");
  if (!event) return call.reply(Answer::failure(event.error()));
  auto handler = decode_integer(call.args, "handler", "listen");
  if (!handler) return call.reply(Answer::failure(handler.error()));
  const auto id = listeners.add(call.webview_label, event.value(), handler.value());
  call.reply(Answer::success(id));
}

void unlisten(EventListeners& listeners, PageCall call) {
  auto event = decode_event(call.args, "unlisten");
  if (!event) return call.reply(Answer::failure(event.error()));
  auto id = decode_integer(call.args, "eventId", "unlisten");
  if (!id) return call.reply(Answer::failure(id.error()));
  // Ids start at 1, so zero or a negative number matches no listener and must not be cast to
  // unsigned. Such a call still succeeds, like one with an unknown id.
  if (id.value() > 0) {
    listeners.remove(call.webview_label, event.value(), static_cast<std::uint64_t>(id.value()));
  }
  call.reply(Answer::success());
}

void emit(const EventEmitter& emitter, PageCall call) {
  auto event = decode_event(call.args, "emit");
  if (!event) return call.reply(Answer::failure(event.error()));
  // A missing payload is not an error: the event goes out with null.
  const auto payload = call.args.find("payload");
  emitter(event.value(), payload == call.args.end() ? nlohmann::json() : *payload);
  call.reply(Answer::success());
}

void register_listener(EventListeners& listeners, PageCall call) {
  auto event = decode_event(call.args, "register_listener");
  if (!event) return call.reply(Answer::failure(event.error()));
  auto handler = decode_integer(call.args, "handler", "register_listener");
  if (!handler) return call.reply(Answer::failure(handler.error()));
  // Unlike in listen, the new id is dropped: the page removes the listener later by event and
  // handler number.
  listeners.add(call.webview_label, event.value(), handler.value());
  call.reply(Answer::success());
}

void remove_listener(EventListeners& listeners, PageCall call) {
  auto event = decode_event(call.args, "remove_listener");
  if (!event) return call.reply(Answer::failure(event.error()));
  auto handler = decode_integer(call.args, "handler", "remove_listener");
  if (!handler) return call.reply(Answer::failure(handler.error()));
  listeners.remove_handler(call.webview_label, event.value(), handler.value());
  call.reply(Answer::success());
}

void emit_to(const EventEmitter& emitter, const TargetedEventEmitter& targeted, PageCall call) {
  auto event = decode_event(call.args, "emit_to");
  if (!event) return call.reply(Answer::failure(event.error()));
  auto target = decode_emit_target(call.args);
  if (!target) return call.reply(Answer::failure(target.error()));
  const auto payload = call.args.find("payload");
  const nlohmann::json value = payload == call.args.end() ? nlohmann::json() : *payload;
  // A target that reaches no page still gets a success answer, with nothing sent. Without a label
  // the event goes through the emitter for every page.
  if (target->reaches_pages) {
    if (target->label) targeted(*target->label, event.value(), value);
    else emitter(event.value(), value);
  }
  call.reply(Answer::success());
}

}  // namespace

// A bare string is shorthand for a label. For example "main" and {"kind": "Window", "label":
// "main"} both give {true, "main"}, {"kind": "Any"} gives true with no label, and {"kind": "App"}
// gives false with no label. The four kinds that need a label are not told apart afterwards.
Result<EmitTarget> decode_emit_target(const nlohmann::json& args) {
  const auto invalid = [](const std::string& why) {
    return failure(invalid_args("target", "emit_to", why));
  };
  if (!args.is_object() || !args.contains("target")) {
    return invalid("missing required key target");
  }
  const nlohmann::json& target = args["target"];
  if (target.is_string()) return EmitTarget{true, target.get<std::string>()};
  if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) {
    return invalid("expected a label or an object with a kind");
  }
  const std::string& kind = target["kind"].get_ref<const std::string&>();
  if (kind == "Any") return EmitTarget{};
  if (kind == "App") return EmitTarget{false, std::nullopt};
  if (kind != "AnyLabel" && kind != "Window" && kind != "Webview" && kind != "WebviewWindow") {
    return invalid("unknown target kind " + kind);
  }
  if (!target.contains("label") || !target["label"].is_string()) {
    return invalid("target kind " + kind + " needs a label");
  }
  return EmitTarget{true, target["label"].get<std::string>()};
}

std::uint64_t EventListeners::add(const std::string& webview, const std::string& event,
                                  std::int64_t handler) {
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
  // Dropping the emptied event entry lets empty() judge a webview by its map of events alone. The
  // webview's own entry stays, which is why empty() also looks inside it.
  if (named->second.empty()) page->second.erase(named);
}

// One call can remove several entries, since add does not look for duplicates: after handler 7 was
// added twice, removing 7 leaves neither.
void EventListeners::remove_handler(const std::string& webview, const std::string& event,
                                    std::int64_t handler) {
  const auto page = listeners_.find(webview);
  if (page == listeners_.end()) return;
  const auto named = page->second.find(event);
  if (named == page->second.end()) return;
  std::erase_if(named->second,
                [handler](const Listener& listener) { return listener.handler == handler; });
  if (named->second.empty()) page->second.erase(named);
}

// next_id_ keeps counting, so an id held over from the old document cannot match a listener of the
// new one.
void EventListeners::clear(const std::string& webview) { listeners_.erase(webview); }

// Returns a copy, so a caller can finish with its list even if listeners are added or removed
// meanwhile.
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

// Length is counted in bytes: 256 pass and 257 fail. The ranges are plain ASCII, so
// "app:file/open-1" is valid, while a space, a dot or an accented letter is not.
bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > max_event_name_length) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == ':' || c == '_';
  });
}

nlohmann::json event_delivery(const std::string& event, const nlohmann::json& payload,
                              const std::vector<Listener>& listeners) {
  // Starting from an array keeps "handlers" a list when there are no listeners; a default json
  // would be null. One listener gives, for example, [{"id": 1, "handler": 7}].
  nlohmann::json handlers = nlohmann::json::array();
  for (const Listener& listener : listeners) {
    handlers.push_back({{"id", listener.id}, {"handler", listener.handler}});
  }
  return {{"event", event}, {"payload", payload}, {"handlers", std::move(handlers)}};
}

void add_event_commands(CommandDispatch& dispatch, EventListeners& listeners,
                        EventEmitter emitter, TargetedEventEmitter targeted) {
  // Registered first because it copies emitter, which the plain emit registration below moves
  // away. With no targeted emitter the key is not registered here.
  if (targeted) {
    dispatch.add_service_command(std::string(event_emit_to_key),
                                 [emitter, targeted](PageCall call, const auto&) {
                                   emit_to(emitter, targeted, std::move(call));
                                 });
  }
  // These closures hold listeners by reference, so it must outlive the dispatcher's use of them.
  dispatch.add_service_command(std::string(event_listen_key),
                               [&listeners](PageCall call, const auto&) {
                                 listen(listeners, std::move(call));
                               });
  dispatch.add_service_command(std::string(event_unlisten_key),
                               [&listeners](PageCall call, const auto&) {
                                 unlisten(listeners, std::move(call));
                               });
  dispatch.add_service_command(std::string(event_emit_key),
                               [emitter = std::move(emitter)](PageCall call, const auto&) {
                                 emit(emitter, std::move(call));
                               });
}

void add_app_listener_commands(CommandDispatch& dispatch, EventListeners& listeners) {
  dispatch.add_service_command(std::string(app_register_listener_key),
                               [&listeners](PageCall call, const auto&) {
                                 register_listener(listeners, std::move(call));
                               });
  dispatch.add_service_command(std::string(app_remove_listener_key),
                               [&listeners](PageCall call, const auto&) {
                                 remove_listener(listeners, std::move(call));
                               });
}

}  // namespace ruvo
