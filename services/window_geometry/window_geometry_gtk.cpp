/*
 * Follows a live GTK window's geometry and applies stored geometry to one. GeometryTracker
 * refreshes its normal size and place on configure events, and current() adds the live state flags
 * to them. GeometryStore carries such records through the state file: restore reads, checks
 * against the monitors and applies, while save reads, merges and writes back. An aspect is
 * restored only when both the caller and the store include it.
 */
#include "services/window_geometry/window_geometry_gtk.h"

#include <iostream>

#include <nlohmann/json.hpp>

namespace ruvo::gtk {
namespace {

GdkWindowState native_state(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : GdkWindowState{};
}

}  // namespace

bool is_fullscreen(GtkWindow* window) {
  return (native_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

GeometryTracker::GeometryTracker(GtkWindow* window, int width, int height)
    : window_(window),
      configured_(window, "configure-event", G_CALLBACK(on_configure), this) {
  // The given size stands in until the window is first seen in its normal state. The signal
  // handler receives `this`, so the tracker must stay at one address while connected.
  normal_.width = width;
  normal_.height = height;
}

void GeometryTracker::note_normal_geometry() {
  // Leaving early keeps the last normal values: an 800 by 600 window that is now maximized is
  // still remembered as 800 by 600.
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  if (gtk_window_is_maximized(window_) || is_fullscreen(window_)) return;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_window_get_position(window_, &x, &y);
  normal_.width = width;
  normal_.height = height;
  normal_.x = x;
  normal_.y = y;
}

gboolean GeometryTracker::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GeometryTracker*>(self)->note_normal_geometry();
  // FALSE lets the event go on to GTK's own handling.
  return FALSE;
}

WindowGeometry GeometryTracker::current() {
  note_normal_geometry();
  WindowGeometry geometry = normal_;
  geometry.maximized = gtk_window_is_maximized(window_);
  geometry.fullscreen = is_fullscreen(window_);
  geometry.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  geometry.decorated = gtk_window_get_decorated(window_);
  return geometry;
}

std::vector<ScreenArea> monitor_areas() {
  std::vector<ScreenArea> areas;
  GdkDisplay* display = gdk_display_get_default();
  // No display means no areas, and keep_on_screen then drops a saved position.
  if (!display) return areas;
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, index), &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  return areas;
}

// Normal size and place are set before maximizing and full screen, so that leaving those states
// has them to return to. Visibility comes last, so a window being shown already has the rest
// requested.
void apply_geometry(GtkWindow* window, const WindowGeometry& geometry, std::uint32_t aspects) {
  if (aspects & geometry_aspect::decorations) gtk_window_set_decorated(window, geometry.decorated);
  if (aspects & geometry_aspect::size) {
    // The default size has no effect on a window already shown; the resize covers that case.
    gtk_window_set_default_size(window, geometry.width, geometry.height);
    gtk_window_resize(window, geometry.width, geometry.height);
  }
  if ((aspects & geometry_aspect::position) && geometry.x && geometry.y) {
    gtk_window_move(window, *geometry.x, *geometry.y);
  }
  if (aspects & geometry_aspect::maximized) {
    if (geometry.maximized) gtk_window_maximize(window);
    else gtk_window_unmaximize(window);
  }
  if (aspects & geometry_aspect::fullscreen) {
    if (geometry.fullscreen) gtk_window_fullscreen(window);
    else gtk_window_unfullscreen(window);
  }
  if (aspects & geometry_aspect::visible) {
    if (geometry.visible) gtk_widget_show(GTK_WIDGET(window));
    else gtk_widget_hide(GTK_WIDGET(window));
  }
}

std::optional<WindowGeometry> GeometryStore::restore(GtkWindow* window, const std::string& label,
                                                    std::uint32_t aspects) const {
  std::string problem;
  const SavedGeometry saved = read_geometry_file(file_, &problem);
  // A damaged file means the defaults; the next save replaces it.
  if (!problem.empty()) std::cerr << "window state not restored: " << problem << std::endl;
  const auto found = saved.find(label);
  if (found == saved.end()) return std::nullopt;
  WindowGeometry applied = keep_on_screen(found->second, monitor_areas());
  // The returned record has a position only if one was applied. Its other fields come back as
  // saved, even where their aspect was masked out.
  if (!(aspects & aspects_ & geometry_aspect::position)) applied.x = applied.y = std::nullopt;
  apply_geometry(window, applied, aspects & aspects_);
  return applied;
}

Result<> GeometryStore::save(const std::vector<std::pair<std::string, WindowGeometry>>& windows,
                             std::uint32_t aspects) const {
  // Starting from the file keeps the records of windows not in `windows`; an unusable file counts
  // as empty.
  SavedGeometry saved = read_geometry_file(file_);
  for (const auto& [label, current] : windows) {
    const auto found = saved.find(label);
    // A window new to the file takes every aspect from now.
    saved.insert_or_assign(label, found == saved.end()
                                      ? current
                                      : merge_aspects(found->second, current, aspects & aspects_));
  }
  return save_geometry_file(file_, saved);
}

}  // namespace ruvo::gtk
