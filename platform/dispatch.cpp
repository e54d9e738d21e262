/*
 * Finds who answers a page call and moves the call on to it, or answers with a failure itself.
 * Registration fills service_commands_, and dispatch only reads it.
 */
#include "platform/dispatch.h"

namespace ruvo {

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void CommandDispatch::add_service_command(std::string key, ServiceCommand command) {
  // A second registration under the same key replaces the first.
  service_commands_.insert_or_assign(std::move(key), std::move(command));
}

void CommandDispatch::dispatch(PageCall call) const {
  if (own_commands_ && own_commands_(call)) return;
  if (call.command.starts_with(service_key_prefix)) {
    dispatch_service_command(std::move(call));
    return;
  }
  call.reply(Answer::failure(not_found_text(call.command)));
}

void CommandDispatch::dispatch_service_command(PageCall call) const {
  auto page_url = parse_url(call.page_url);
  std::optional<std::vector<const GrantEntry*>> grants;
  if (page_url) {
    const CallOrigin origin = call_origin(page_url.value(), config_.locations.frontend_location);
    grants = decide_access(config_.permissions, call.command, call.window_label,
                           call.webview_label, origin);
  }
  // grants is also empty when the page's address did not parse. Refusing before the lookup means a
  // page without permission gets the same answer whether or not the command exists.
  if (!grants) {
    call.reply(Answer::failure(acl_refusal_text(call.command)));
    return;
  }
  const auto command = service_commands_.find(call.command);
  if (command == service_commands_.end()) {
    call.reply(Answer::failure(not_found_text(call.command)));
    return;
  }
  command->second(std::move(call), *grants);
}

}  // namespace ruvo
