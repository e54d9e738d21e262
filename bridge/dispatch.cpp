/*
 * Keeps a map from full service keys to commands and runs the one that a page call names. A call
 * passes three gates in order: the key prefix, the permission check on its origin and labels, and
 * the lookup of the command. The first gate that fails answers the call and ends it.
 */
#include "bridge/dispatch.h"

namespace ruvo {

std::string command_key(std::string_view service, std::string_view command) {
  return std::string(service_key_prefix) + std::string(service) + "|" + std::string(command);
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void CommandDispatch::add(std::string_view service, std::string_view command, PageCommand run) {
  // The wrapper drops the grants, so both kinds of command fit one map.
  add_service_command(command_key(service, command),
                      [run = std::move(run)](PageCall call, const auto&) { run(std::move(call)); });
}

void CommandDispatch::add_scoped(std::string_view service, std::string_view command,
                                 ServiceCommand run) {
  add_service_command(command_key(service, command), std::move(run));
}

void CommandDispatch::add_service_command(std::string key, ServiceCommand command) {
  // A second registration of a key replaces the first.
  service_commands_.insert_or_assign(std::move(key), std::move(command));
}

void CommandDispatch::dispatch(PageCall call) const {
  if (!call.command.starts_with(service_key_prefix)) {
    call.reply(Answer::failure(not_found_text(call.command)));
    return;
  }
  auto page_url = parse_url(call.page_url);
  // Stays empty when the page URL does not parse, so such a call is refused like one without a
  // grant.
  std::optional<std::vector<const GrantEntry*>> grants;
  if (page_url) {
    const CallOrigin origin = call_origin(page_url.value(), service_location_);
    grants = decide_access(permissions_, call.command, call.window_label, call.webview_label,
                           origin);
  }
  if (!grants) {
    call.reply(Answer::failure(acl_refusal_text(call.command)));
    return;
  }
  const auto command = service_commands_.find(call.command);
  if (command == service_commands_.end()) {
    call.reply(Answer::failure(not_found_text(call.command)));
    return;
  }
  // The grants vector ends with this function; a command that answers later must copy what it
  // needs from it.
  command->second(std::move(call), *grants);
}

}  // namespace ruvo
