// The per-user folders in which a program keeps its own files, named after its identifier.
#pragma once

#include <filesystem>
#include <string_view>

namespace ruvo {

enum class UserFolder { config, data, cache };

// $XDG_CONFIG_HOME, $XDG_DATA_HOME or $XDG_CACHE_HOME, or the default when unset.
std::filesystem::path user_folder(UserFolder kind);

// The folder of the program `identifier` inside the base folder `base`.
std::filesystem::path app_folder(const std::filesystem::path& base, std::string_view identifier);

// The program's folder inside the user's base folder of `kind`.
std::filesystem::path app_folder(UserFolder kind, std::string_view identifier);

}  // namespace ruvo
