// The path service: path arithmetic for pages, and the base directories a desktop application
// has on this system. Paths are POSIX paths; nothing here touches the file system.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/dispatch.h"

namespace ruvo {

// The directories a page may ask for, by the numbers pages send.
enum class BaseDirectory {
  audio = 1, cache, config, data, local_data, document, download, picture, public_share, video,
  resource, temp, app_config, app_data, app_local_data, app_cache, app_log, desktop, executable,
  font, home, runtime, templates,
};

// The user's folders as the session describes them; empty when unknown.
struct UserFolders {
  std::string home;
  std::string config_home;  // XDG_CONFIG_HOME as set; relative or empty means the default
  std::string data_home;
  std::string cache_home;
  std::string runtime_dir;
  std::string temp;
  std::string resources;    // the application's own resource folder
  std::map<BaseDirectory, std::string> special;  // desktop, document, download, ...
};

// This session's folders: the environment and the user's xdg-user-dirs settings.
UserFolders session_user_folders(std::string resources);

Result<std::filesystem::path> base_directory(BaseDirectory directory, const UserFolders& folders,
                                             std::string_view identifier);

// Path arithmetic as pages know it from their own platform.
std::string path_normalize(std::string_view path);
std::string path_join(const std::vector<std::string>& parts);
// Fails when no part is absolute: a page learns nothing of the program's working folder.
Result<std::string> path_resolve(const std::vector<std::string>& parts);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view suffix = {});
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);
// `relative` inside `base`: refused when absolute or when it climbs out of `base`.
Result<std::filesystem::path> path_inside(const std::filesystem::path& base,
                                          std::string_view relative);

// Registers the eight "plugin:path|..." commands. `folders` is asked on each call, since the
// session's folders may change while the program runs.
void add_path_commands(CommandDispatch& dispatch, std::function<UserFolders()> folders,
                       std::string identifier);

}  // namespace ruvo
