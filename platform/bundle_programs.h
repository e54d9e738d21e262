// The two programs of a bundle folder, side by side: the launcher that people, the desktop entry
// and launch at login start, and the shell, the whole program, which the launcher becomes when no
// instance of the application runs yet.
#pragma once

#include <string_view>

namespace ruvo {

inline constexpr std::string_view launcher_file_name = "ruvo_app";
inline constexpr std::string_view shell_file_name = "ruvo_shell";

}  // namespace ruvo
