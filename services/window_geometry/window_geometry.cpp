/*
 * Turns window geometry into JSON text and back, reads and writes the state file, and merges or
 * corrects single records. Reading goes from a size check to parsing to validating each window's
 * entry, and a bad entry drops out alone without costing the other windows theirs. No toolkit is
 * involved: callers pass in monitor areas and current geometry as plain values and get new values
 * back.
 */
#include "services/window_geometry/window_geometry.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/app_folders.h"
#include "base/atomic_file.h"

namespace ruvo {
namespace {

// A state file holds a few small records; anything larger is not one of ours.
constexpr std::uintmax_t max_file_bytes = 1024 * 1024;
// Positions beyond this lie outside any arrangement of monitors.
constexpr int max_coordinate = 1'000'000;
// How much of the window's top band must lie on one monitor for the window to be grabbed there.
constexpr int grab_band_height = 32;
constexpr int min_grab_width = 64;

// Accepts only a JSON integer from low to high, both included: 800 can pass, while 800.0, a string
// and null cannot. A missing key reaches this as null and is turned down the same way.
std::optional<int> integer_in(const nlohmann::json& value, int low, int high) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) return std::nullopt;
  return static_cast<int>(number);
}

// An entry is rejected for a missing or out-of-range size, or for a flag that is not a boolean. A
// missing flag keeps its default.
std::optional<WindowGeometry> parse_entry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowGeometry geometry;
  const auto width = integer_in(entry.value("width", nlohmann::json()), min_window_side,
                                max_window_side);
  const auto height = integer_in(entry.value("height", nlohmann::json()), min_window_side,
                                 max_window_side);
  if (!width || !height) return std::nullopt;
  geometry.width = *width;
  geometry.height = *height;
  const auto x = integer_in(entry.value("x", nlohmann::json()), -max_coordinate, max_coordinate);
  const auto y = integer_in(entry.value("y", nlohmann::json()), -max_coordinate, max_coordinate);
  // A position counts only as a pair: if either half is missing or out of range, both stay absent
  // and the rest of the entry is still used.
  if (x && y) {
    geometry.x = x;
    geometry.y = y;
  }
  for (auto [key, field] : {std::pair{"maximized", &geometry.maximized},
                            std::pair{"visible", &geometry.visible},
                            std::pair{"decorated", &geometry.decorated},
                            std::pair{"fullscreen", &geometry.fullscreen}}) {
    const auto found = entry.find(key);
    if (found == entry.end()) continue;
    if (!found->is_boolean()) return std::nullopt;
    *field = found->get<bool>();
  }
  return geometry;
}

// Gives the length two spans share, or 0 when they lie apart or only touch. Spans 1880 to 2680 and
// 0 to 1920 share 1920 - 1880 = 40.
int overlap(int start_a, int length_a, int start_b, int length_b) {
  const long start = std::max<long>(start_a, start_b);
  const long end = std::min<long>(static_cast<long>(start_a) + length_a,
                                  static_cast<long>(start_b) + length_b);
  return end > start ? static_cast<int>(end - start) : 0;
}

}  // namespace

std::filesystem::path geometry_file_path(const std::filesystem::path& config_home,
                                         std::string_view identifier) {
  return app_folder(config_home, identifier) / std::string(geometry_file_name);
}

std::string geometry_file_text(const SavedGeometry& saved) {
  nlohmann::json file = nlohmann::json::object();
  for (const auto& [label, geometry] : saved) {
    nlohmann::json entry = {{"width", geometry.width},         {"height", geometry.height},
                            {"maximized", geometry.maximized}, {"visible", geometry.visible},
                            {"decorated", geometry.decorated}, {"fullscreen", geometry.fullscreen}};
    if (geometry.x && geometry.y) {
      entry["x"] = *geometry.x;
      entry["y"] = *geometry.y;
    }
    file[label] = std::move(entry);
  }
  // Invalid UTF-8 in a label would make dump throw; the replace handler writes a substitute
  // character instead.
  return file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Result<SavedGeometry> parse_geometry_file(std::string_view text) {
  // The false argument makes a syntax error come back as a discarded value rather than an
  // exception.
  const auto file = nlohmann::json::parse(text, nullptr, false);
  if (file.is_discarded()) return failure("the window-state file is not JSON");
  if (!file.is_object()) return failure("the window-state file does not hold an object");
  SavedGeometry saved;
  for (const auto& [label, entry] : file.items()) {
    if (auto geometry = parse_entry(entry)) saved.emplace(label, *geometry);
  }
  return saved;
}

// Each failure ends in an empty map, with note recording the reason if the caller wants it. A
// missing file is normal before the first save, so it leaves `problem` untouched.
SavedGeometry read_geometry_file(const std::filesystem::path& path, std::string* problem) {
  auto note = [problem](std::string text) {
    if (problem) *problem = std::move(text);
    return SavedGeometry{};
  };
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  const auto size = std::filesystem::file_size(path, error);
  if (error) return note("cannot read " + path.string() + ": " + error.message());
  // Checked before the content is loaded, so an oversized file is not read into memory.
  if (size > max_file_bytes) return note(path.string() + " is too large to be a window-state file");
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) return note("cannot read " + path.string());
  auto saved = parse_geometry_file(text.str());
  if (!saved) return note(saved.error() + ": " + path.string());
  return std::move(saved).value();
}

Result<> save_geometry_file(const std::filesystem::path& path, const SavedGeometry& saved) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return failure("cannot create " + path.parent_path().string() + ": " + error.message());
  }
  return write_file_atomically(path, geometry_file_text(saved));
}

WindowGeometry merge_aspects(const WindowGeometry& saved, const WindowGeometry& current,
                             std::uint32_t aspects) {
  WindowGeometry merged = saved;
  // With aspects 5, size and maximized come from `current` while everything else stays as saved.
  if (aspects & geometry_aspect::size) {
    merged.width = current.width;
    merged.height = current.height;
  }
  // An absent current position is copied too, and so clears the saved one.
  if (aspects & geometry_aspect::position) {
    merged.x = current.x;
    merged.y = current.y;
  }
  if (aspects & geometry_aspect::maximized) merged.maximized = current.maximized;
  if (aspects & geometry_aspect::visible) merged.visible = current.visible;
  if (aspects & geometry_aspect::decorations) merged.decorated = current.decorated;
  if (aspects & geometry_aspect::fullscreen) merged.fullscreen = current.fullscreen;
  return merged;
}

WindowGeometry keep_on_screen(WindowGeometry geometry, const std::vector<ScreenArea>& monitors) {
  if (!geometry.x || !geometry.y) return geometry;
  // Both demands shrink with the window, so one that is 50 wide needs only its full width on the
  // monitor.
  const int band_height = std::min(grab_band_height, geometry.height);
  const int needed_width = std::min(min_grab_width, geometry.width);
  const bool reachable = std::ranges::any_of(monitors, [&](const ScreenArea& monitor) {
    // One monitor must hold the band's full height, but only 64 units of its width. On a 1920 by
    // 1080 monitor at 0,0, an 800 wide window at x 1856 shows 64 and passes; at 1857 it fails, as
    // it does at y -1, where 31 of 32 rows remain.
    return overlap(*geometry.x, geometry.width, monitor.x, monitor.width) >= needed_width &&
           overlap(*geometry.y, band_height, monitor.y, monitor.height) >= band_height;
  });
  // With an empty monitor list nothing is reachable, so the position is dropped.
  if (!reachable) {
    geometry.x.reset();
    geometry.y.reset();
  }
  return geometry;
}

std::uint32_t aspects_from_settings(const nlohmann::json* settings) {
  if (!settings || !settings->is_object() || !settings->contains("state_flags")) {
    return geometry_aspect::all;
  }
  static const std::pair<const char*, std::uint32_t> names[] = {
      {"size", geometry_aspect::size},          {"position", geometry_aspect::position},
      {"maximized", geometry_aspect::maximized}, {"visible", geometry_aspect::visible},
      {"decorations", geometry_aspect::decorations}, {"fullscreen", geometry_aspect::fullscreen}};
  std::uint32_t aspects = 0;
  const nlohmann::json& flags = (*settings)["state_flags"];
  if (!flags.is_array()) return geometry_aspect::all;
  // Unknown names match nothing and are ignored. A list of "size" and "maximized" gives 1 | 4 = 5,
  // and an empty list gives 0, which means no aspects rather than all.
  for (const nlohmann::json& flag : flags) {
    for (const auto& [name, bit] : names) {
      if (flag == name) aspects |= bit;
    }
  }
  return aspects;
}

}  // namespace ruvo
