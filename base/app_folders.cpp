/*
 * Maps each folder kind to GLib's per-user directory and appends the program's identifier.
 */
#include "base/app_folders.h"

#include <glib.h>

#include <string>

namespace ruvo {

std::filesystem::path user_folder(UserFolder kind) {
  switch (kind) {
    // GLib keeps ownership of these strings; the returned path holds a copy.
    case UserFolder::config: return g_get_user_config_dir();
    case UserFolder::data: return g_get_user_data_dir();
    case UserFolder::cache: return g_get_user_cache_dir();
  }
  return {};
}

std::filesystem::path app_folder(const std::filesystem::path& base, std::string_view identifier) {
  // An absolute identifier would replace the base instead of extending it.
  return base / std::string(identifier);
}

std::filesystem::path app_folder(UserFolder kind, std::string_view identifier) {
  return app_folder(user_folder(kind), identifier);
}

}  // namespace ruvo
