// The window-geometry service on GTK: reads a window's aspects, applies saved ones, and keeps
// each window's last size and position outside maximised and full-screen states.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "services/window_geometry/window_geometry.h"

namespace ruvo::gtk {

// Follows one window so that its normal size and position are known while it is maximised,
// full screen or hidden.
class GeometryTracker {
 public:
  GeometryTracker(GtkWindow* window, int width, int height);
  GeometryTracker(const GeometryTracker&) = delete;
  GeometryTracker& operator=(const GeometryTracker&) = delete;

  // Reads the window now; size and position are those of its last normal state.
  WindowGeometry current();

 private:
  void note_normal_geometry();
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);

  GtkWindow* window_;  // the owner of this tracker
  WindowGeometry normal_;
  SignalConnection configured_;
};

bool is_fullscreen(GtkWindow* window);
// The window's monitors' areas, in the units of window positions.
std::vector<ScreenArea> monitor_areas();
// Applies `aspects` of `geometry`, already checked against the monitors, to `window`.
void apply_geometry(GtkWindow* window, const WindowGeometry& geometry, std::uint32_t aspects);

class GeometryStore {
 public:
  GeometryStore(std::filesystem::path file, std::uint32_t aspects)
      : file_(std::move(file)), aspects_(aspects) {}

  const std::filesystem::path& file() const { return file_; }
  std::uint32_t aspects() const { return aspects_; }

  // Applies the saved aspects of `label` that are also in `aspects` and returns what was
  // applied (without a position when none was); a window without saved geometry is left as it is.
  std::optional<WindowGeometry> restore(GtkWindow* window, const std::string& label,
                                        std::uint32_t aspects) const;
  // Saves the `aspects` of the windows given, keeping what the file holds of other windows.
  Result<> save(const std::vector<std::pair<std::string, WindowGeometry>>& windows,
                std::uint32_t aspects) const;

 private:
  std::filesystem::path file_;
  std::uint32_t aspects_;
};

}  // namespace ruvo::gtk
