/*
 * Lets pages add and remove listeners and send events. Each handler validates its arguments in
 * turn and answers with the first error, before anything is changed or sent. Listening and
 * unlistening work on the shared listener store under the caller's label, while sending goes
 * through the emitter functions given at registration, either to every page or to one label.
 */
#include "services/event/event_commands.h"

namespace ruvo {
namespace {

constexpr std::string_view service = "event";

void listen(EventListeners& listeners, PageCall call) {
  const PageArgs args(call.args, "listen");
  auto event = event_name_argument(args);
  if (!event) return call.reply(Answer::failure(event.error()));
  auto handler = args.integer("handler");
  if (!handler) return call.reply(Answer::failure(handler.error()));
  // The id goes back to the page, which must hand it in as eventId to remove this listener.
  const auto id = listeners.add(call.webview_label, event.value(), handler.value());
  call.reply(Answer::success(id));
}

void unlisten(EventListeners& listeners, PageCall call) {
  const PageArgs args(call.args, "unlisten");
  auto event = event_name_argument(args);
  if (!event) return call.reply(Answer::failure(event.error()));
  auto id = args.integer("eventId");
  if (!id) return call.reply(Answer::failure(id.error()));
  // Ids of zero or below are skipped, because the cast would turn -1 into 18446744073709551615.
  // The page still gets a success, as there is nothing to remove.
  if (id.value() > 0) {
    listeners.remove(call.webview_label, event.value(), static_cast<std::uint64_t>(id.value()));
  }
  call.reply(Answer::success());
}

nlohmann::json payload_of(const nlohmann::json& args) {
  const auto payload = args.find("payload");
  // An event sent without a payload carries a JSON null.
  return payload == args.end() ? nlohmann::json() : *payload;
}

void emit(const EventEmitter& emitter, PageCall call) {
  auto event = event_name_argument(PageArgs(call.args, "emit"));
  if (!event) return call.reply(Answer::failure(event.error()));
  emitter(event.value(), payload_of(call.args));
  call.reply(Answer::success());
}

void emit_to(const EventEmitter& emitter, const TargetedEventEmitter& targeted, PageCall call) {
  auto event = event_name_argument(PageArgs(call.args, "emit_to"));
  if (!event) return call.reply(Answer::failure(event.error()));
  auto target = decode_emit_target(call.args);
  if (!target) return call.reply(Answer::failure(target.error()));
  // A target that reaches no page is still a success: neither emitter is called.
  if (target->reaches_pages) {
    if (target->label) targeted(*target->label, event.value(), payload_of(call.args));
    else emitter(event.value(), payload_of(call.args));
  }
  call.reply(Answer::success());
}

}  // namespace

Result<std::string> event_name_argument(const PageArgs& args) {
  RUVO_TRY_VALUE(event, args.required("event"));
  const nlohmann::json& name = *event;
  // The type test must come first, since get_ref throws on a value that is not a string.
  if (!name.is_string() || !is_valid_event_name(name.get_ref<const std::string&>())) {
    return args.invalid("event",
                        "event name must be non-empty and contain only alphanumeric characters, "
                        "`-`, `/`, `:` and `_`");
  }
  return name.get<std::string>();
}

Result<EmitTarget> decode_emit_target(const nlohmann::json& args) {
  const PageArgs reader(args, "emit_to");
  RUVO_TRY_VALUE(found, reader.required("target"));
  const nlohmann::json& target = *found;
  // A bare string is a label: "main" reaches only the webview of that label, the same as {kind:
  // "AnyLabel", label: "main"}.
  if (target.is_string()) return EmitTarget{true, target.get<std::string>()};
  if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) {
    return reader.invalid("target", "expected a label or an object with a kind");
  }
  const std::string& kind = target["kind"].get_ref<const std::string&>();
  // The defaults mean every page: reaches_pages is true and there is no label, so emit_to takes
  // the untargeted emitter.
  if (kind == "Any") return EmitTarget{};
  if (kind == "App") return EmitTarget{false, std::nullopt};
  // These four kinds are treated alike, each needing a label; the kind itself is not kept in the
  // result.
  if (kind != "AnyLabel" && kind != "Window" && kind != "Webview" && kind != "WebviewWindow") {
    return reader.invalid("target", "unknown target kind " + kind);
  }
  if (!target.contains("label") || !target["label"].is_string()) {
    return reader.invalid("target", "target kind " + kind + " needs a label");
  }
  return EmitTarget{true, target["label"].get<std::string>()};
}

void add_event_commands(CommandDispatch& dispatch, EventListeners& listeners,
                        EventEmitter emitter, TargetedEventEmitter targeted) {
  // Without a targeted emitter the command is not registered at all. This block copies the emitter
  // and has to stay ahead of the "emit" registration, which moves it away.
  if (targeted) {
    dispatch.add(service, "emit_to", [emitter, targeted](PageCall call) {
      emit_to(emitter, targeted, std::move(call));
    });
  }
  dispatch.add(service, "listen",
               [&listeners](PageCall call) { listen(listeners, std::move(call)); });
  dispatch.add(service, "unlisten",
               [&listeners](PageCall call) { unlisten(listeners, std::move(call)); });
  dispatch.add(service, "emit", [emitter = std::move(emitter)](PageCall call) {
    emit(emitter, std::move(call));
  });
}

}  // namespace ruvo
