#include "services/resources/resources_commands.h"

#include "bridge/page_args.h"

namespace ruvo {

std::string unbuilt_command_text(std::string_view key) {
  return "Command " + std::string(key) +
         " is not available: pages cannot build native menus, tray icons or images here";
}

void add_resources_commands(CommandDispatch& dispatch, const PermissionData& permissions) {
  dispatch.add("resources", "close", [](PageCall call) {
    auto rid = PageArgs(call.args, "close").integer("rid");
    if (!rid) return call.reply(Answer::failure(rid.error()));
    call.reply(Answer::failure("resource id " + std::to_string(rid.value()) + " is not open"));
  });
  for (const auto& [key, entries] : permissions.grants) {
    for (const std::string_view service : unbuilt_services) {
      if (!key.starts_with(command_key(service, ""))) continue;
      dispatch.add_service_command(key, [key = key](PageCall call, const auto&) {
        call.reply(Answer::failure(unbuilt_command_text(key)));
      });
    }
  }
}

}  // namespace ruvo
