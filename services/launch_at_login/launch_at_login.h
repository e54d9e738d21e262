// Launch at login: the entry that starts the program when the user logs in. On Linux an XDG
// autostart entry; the macOS launch-agent property list is written here too, for that backend.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/dispatch.h"

namespace ruvo {

// One argument of a desktop entry's Exec line, quoted so that the desktop's own parsing gives
// back exactly `argument`. The result is still raw: `desktop_entry_string` escapes it for the file.
std::string quote_exec_argument(std::string_view argument);

// A string value of a desktop entry: backslash, newline, tab and carriage return escaped.
std::string desktop_entry_string(std::string_view value);

// The autostart entry that starts `executable` (absolute, canonical) under `name`.
Result<std::string> autostart_entry_text(std::string_view name,
                                         const std::filesystem::path& executable);

// The per-user launch agent that starts `program_arguments` at login under `label`.
Result<std::string> launch_agent_plist(std::string_view label,
                                       const std::vector<std::string>& program_arguments);

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; `config_home` may be empty or relative,
// and is then not used.
std::filesystem::path autostart_folder(std::string_view config_home, std::string_view home);

// The launch-at-login entry of one program. Each call acts on the file at once: nothing is cached.
class LaunchAtLogin {
 public:
  // The entry is `folder`/`name`.desktop and starts `executable` under `name`.
  LaunchAtLogin(std::filesystem::path folder, std::string name, std::filesystem::path executable);

  // Writes the entry atomically: a crash leaves the old entry or the new one, never a part.
  Result<> enable() const;
  // Removes the entry; no entry is not a failure.
  Result<> disable() const;
  Result<bool> is_enabled() const;

  const std::filesystem::path& entry_path() const { return entry_; }

 private:
  std::filesystem::path folder_;
  std::string name_;
  std::filesystem::path executable_;
  std::filesystem::path entry_;
};

// Registers "plugin:autostart|" enable and disable (-> null) and is_enabled (-> bool). The entry
// changes only through these commands.
void add_launch_at_login_commands(CommandDispatch& dispatch, LaunchAtLogin launch_at_login);

// The same commands for the running executable, through the user's XDG autostart folder.
void add_launch_at_login_service(CommandDispatch& dispatch, const std::string& product_name);

}  // namespace ruvo
