// Routes the page calls of services ("plugin:service|command" keys) through the permission
// check to the command registered for the key, else "not found".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "bridge/acl.h"
#include "bridge/page_call.h"

namespace ruvo {

// Runs an admitted service command; `grants` are the entries that admitted it.
using ServiceCommand =
    std::function<void(PageCall call, const std::vector<const GrantEntry*>& grants)>;
// A command that needs nothing of the grants that admitted it.
using PageCommand = std::function<void(PageCall call)>;

inline constexpr std::string_view service_key_prefix = "plugin:";

// "plugin:" + service + "|" + command.
std::string command_key(std::string_view service, std::string_view command);

std::string not_found_text(std::string_view name);

class CommandDispatch {
 public:
  // Both must outlive the dispatch; `service_location` is where the application's own pages
  // come from.
  CommandDispatch(const PermissionData& permissions, const ParsedUrl& service_location)
      : permissions_(permissions), service_location_(service_location) {}

  void add(std::string_view service, std::string_view command, PageCommand run);
  // For commands whose answer depends on the scope of the grants that admitted the call.
  void add_scoped(std::string_view service, std::string_view command, ServiceCommand run);
  // `key` is the full "plugin:service|command" key.
  void add_service_command(std::string key, ServiceCommand command);

  // Main thread. Every call is answered, now or later by the command that took it.
  void dispatch(PageCall call) const;

  const PermissionData& permissions() const { return permissions_; }

 private:
  const PermissionData& permissions_;
  const ParsedUrl& service_location_;
  std::map<std::string, ServiceCommand, std::less<>> service_commands_;
};

}  // namespace ruvo
