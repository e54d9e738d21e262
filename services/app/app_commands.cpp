/*
 * Answers questions about the program with texts fixed at registration, and adds or removes event
 * listeners for the page that asks. Both listener commands read the same two arguments through one
 * helper and act under the calling webview's label, which comes from the call and not from the
 * page's arguments.
 */
#include "services/app/app_commands.h"

#include "services/event/event_commands.h"

namespace ruvo {
namespace {

constexpr std::string_view service = "app";

void add_constant(CommandDispatch& dispatch, std::string_view command, std::string value) {
  // The closure owns the text, and each call answers with a copy, so the command can be asked any
  // number of times.
  dispatch.add(service, command,
               [value = std::move(value)](PageCall call) { call.reply(Answer::success(value)); });
}

// The event and the page's callback number of a listener command.
struct ListenerArgs {
  std::string event;
  std::int64_t handler = 0;
};

Result<ListenerArgs> listener_args(const PageCall& call, std::string_view command) {
  const PageArgs args(call.args, command);
  RUVO_TRY_VALUE(event, event_name_argument(args));
  RUVO_TRY_VALUE(handler, args.integer("handler"));
  return ListenerArgs{std::move(event), handler};
}

}  // namespace

void add_app_commands(CommandDispatch& dispatch, AppIdentity identity, EventListeners& listeners) {
  add_constant(dispatch, "version", std::move(identity.version));
  add_constant(dispatch, "name", std::move(identity.name));
  add_constant(dispatch, "identifier", std::move(identity.identifier));
  add_constant(dispatch, "bundle_type", std::move(identity.bundle_type));
  add_constant(dispatch, "platform_version", std::string(platform_version));
  // The listeners are captured by reference and must outlive the dispatch's commands.
  dispatch.add(service, "register_listener", [&listeners](PageCall call) {
    auto args = listener_args(call, "register_listener");
    if (!args) return call.reply(Answer::failure(args.error()));
    // The id that add returns is not passed on; the page removes the listener by its callback
    // number instead.
    listeners.add(call.webview_label, args->event, args->handler);
    call.reply(Answer::success());
  });
  dispatch.add(service, "remove_listener", [&listeners](PageCall call) {
    auto args = listener_args(call, "remove_listener");
    if (!args) return call.reply(Answer::failure(args.error()));
    listeners.remove_handler(call.webview_label, args->event, args->handler);
    call.reply(Answer::success());
  });
}

}  // namespace ruvo
