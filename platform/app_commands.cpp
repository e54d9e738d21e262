/*
 * Registers page commands that answer from fixed text: facts about the application, a close
 * command that can only fail, and refusals for services that pages cannot use here. The add
 * functions only leave closures in the dispatcher, and these own whatever text they repeat, so no
 * string passed in has to outlive registration. A page's call reaches a closure only after the
 * dispatcher's permission check.
 */
#include "platform/app_commands.h"

#include <cstdint>

namespace ruvo {
namespace {

void add_constant(CommandDispatch& dispatch, std::string key, std::string value) {
  dispatch.add_service_command(std::move(key), [value = std::move(value)](PageCall call,
                                                                          const auto&) {
    call.reply(Answer::success(value));
  });
}

void close_resource(PageCall call) {
  // Tested before the lookup below because operator[] on a mutable json inserts a null under a
  // missing key and throws for a value such as a string or a number.
  if (!call.args.is_object() || !call.args.contains("rid")) {
    return call.reply(Answer::failure(invalid_args("rid", "close", "missing required key rid")));
  }
  const nlohmann::json& rid = call.args["rid"];
  if (!rid.is_number_integer()) {
    return call.reply(Answer::failure(invalid_args("rid", "close", "expected an integer")));
  }
  call.reply(Answer::failure("resource id " + std::to_string(rid.get<std::int64_t>()) +
                             " is not open"));
}

}  // namespace

void add_app_info_commands(CommandDispatch& dispatch, AppIdentity identity) {
  add_constant(dispatch, "plugin:app|version", std::move(identity.version));
  add_constant(dispatch, "plugin:app|name", std::move(identity.name));
  add_constant(dispatch, "plugin:app|identifier", std::move(identity.identifier));
  add_constant(dispatch, "plugin:app|bundle_type", std::move(identity.bundle_type));
  add_constant(dispatch, "plugin:app|platform_version", std::string(platform_version));
}

void add_resources_commands(CommandDispatch& dispatch) {
  dispatch.add_service_command("plugin:resources|close",
                               [](PageCall call, const auto&) { close_resource(std::move(call)); });
}

std::string unbuilt_command_text(std::string_view key) {
  return "Command " + std::string(key) +
         " is not available: pages cannot build native menus, tray icons or images here";
}

void add_unbuilt_service_commands(CommandDispatch& dispatch, const PermissionData& permissions) {
  for (const auto& [key, entries] : permissions.grants) {
    for (const std::string_view service : unbuilt_services) {
      // The closing "|" makes the whole service name count: for "menu" the prefix is
      // "plugin:menu|", so a key starting with "plugin:menubar|" is passed over.
      const std::string prefix = std::string(service_key_prefix) + std::string(service) + "|";
      if (!key.starts_with(prefix)) continue;
      dispatch.add_service_command(key, [key = key](PageCall call, const auto&) {
        call.reply(Answer::failure(unbuilt_command_text(key)));
      });
    }
  }
}

}  // namespace ruvo
