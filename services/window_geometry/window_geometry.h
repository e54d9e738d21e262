// Remembered window geometry: what is kept of each window between runs, the file it is kept in,
// and the checks that keep a damaged or stale file from placing a window where nobody can use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ruvo {

// The aspects of a window that are saved and restored, as bits of a set. Pages and the
// service's settings know the service as "window-state" and a set of aspects as its "flags".
namespace geometry_aspect {
inline constexpr std::uint32_t size = 1;
inline constexpr std::uint32_t position = 2;
inline constexpr std::uint32_t maximized = 4;
inline constexpr std::uint32_t visible = 8;
inline constexpr std::uint32_t decorations = 16;
inline constexpr std::uint32_t fullscreen = 32;
inline constexpr std::uint32_t all = 63;
}  // namespace geometry_aspect

// The name of the state file inside the application's configuration folder.
inline constexpr std::string_view geometry_file_name = "window-state.json";

// One window's aspects. Size and position are in logical units and describe the window when it
// is neither maximised nor full screen, so that leaving those states finds it where it was.
struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x;  // absent: the window keeps the place it is built with
  std::optional<int> y;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowGeometry&) const = default;
};

// Window label -> its saved aspects.
using SavedGeometry = std::map<std::string, WindowGeometry, std::less<>>;

// A monitor's area in the same units as window positions.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Sizes outside these bounds are not a window anyone saved on purpose.
inline constexpr int min_window_side = 50;
inline constexpr int max_window_side = 32767;

// `$XDG_CONFIG_HOME/<identifier>/window-state.json`.
std::filesystem::path geometry_file_path(const std::filesystem::path& config_home,
                                         std::string_view identifier);

std::string geometry_file_text(const SavedGeometry& saved);
// Entries that are damaged or absurd are left out; a file that is not a JSON object fails.
Result<SavedGeometry> parse_geometry_file(std::string_view text);

// The saved file, or nothing when it is missing, unreadable, too large or damaged; `problem`
// receives why a file that exists could not be used.
SavedGeometry read_geometry_file(const std::filesystem::path& path, std::string* problem = nullptr);
// Makes the folder and replaces the file atomically, so a crash while saving leaves either the
// old file or the new one, never a part of one.
Result<> save_geometry_file(const std::filesystem::path& path, const SavedGeometry& saved);

// `saved` with the aspects in `aspects` taken from `current`.
WindowGeometry merge_aspects(const WindowGeometry& saved, const WindowGeometry& current,
                             std::uint32_t aspects);

// Drops a saved position from which too little of the window's top edge (where it is grabbed)
// would lie on any monitor; the window then keeps the place it is built with.
WindowGeometry keep_on_screen(WindowGeometry geometry, const std::vector<ScreenArea>& monitors);

// The aspects that the service's settings name ("size", "position", ...); all when absent.
std::uint32_t aspects_from_settings(const nlohmann::json* settings);

}  // namespace ruvo
