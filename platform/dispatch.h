// Routes page calls: the application's own command table first (no permission check), then
// service commands ("plugin:" keys) through the permission check, else "not found".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acl.h"
#include "platform/app_config.h"
#include "platform/page_call.h"

namespace ruvo {

// Takes the call and returns true, or leaves it untouched and returns false.
using OwnCommandTable = std::function<bool(PageCall& call)>;
// Runs an admitted service command; `grants` are the entries that admitted it.
using ServiceCommand =
    std::function<void(PageCall call, const std::vector<const GrantEntry*>& grants)>;

inline constexpr std::string_view service_key_prefix = "plugin:";

std::string not_found_text(std::string_view name);

class CommandDispatch {
 public:
  CommandDispatch(const AppConfig& config, OwnCommandTable own_commands)
      : config_(config), own_commands_(std::move(own_commands)) {}

  // `key` is the full "plugin:service|command" key.
  void add_service_command(std::string key, ServiceCommand command);

  // Main thread. Every call is answered, now or later by the command that took it.
  void dispatch(PageCall call) const;

 private:
  void dispatch_service_command(PageCall call) const;

  const AppConfig& config_;
  OwnCommandTable own_commands_;
  std::map<std::string, ServiceCommand, std::less<>> service_commands_;
};

}  // namespace ruvo
