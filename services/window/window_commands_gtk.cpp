/*
 * Answers pages' questions about windows, monitors and the pointer, and toggles maximizing.
 * Queries about one window sit in a table of name and function; registration wraps each in a
 * handler that finds the window, runs the function and replies with its JSON. The other commands
 * are registered one by one. GTK and GDK count in logical units, so sizes and positions are
 * multiplied by a scale factor just before they go into JSON. Answers are read afresh from GTK on
 * each call, and no state is kept here.
 */
#include "services/window/window_commands_gtk.h"

#include <string>

#include "bridge/page_args.h"
#include "platform/gtk/gobject_ptr.h"
#include "services/window/call_window_gtk.h"

namespace ruvo::gtk {
namespace {

using nlohmann::json;

constexpr std::string_view service = "window";

// A window has a GdkWindow only once it is realized. Before that no state bits are set, so the
// queries built on this answer false instead of passing null to GDK.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : GdkWindowState{};
}

// Monitors are described in physical pixels.
json monitor_json(GdkMonitor* monitor) {
  // A null monitor becomes JSON null, so callers can pass on whatever GDK returned without a
  // check.
  if (!monitor) return nullptr;
  // The monitor's own factor scales its whole description: a logical area of 1920 by 1080 at
  // factor 2 is reported as 3840 by 2160.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size_json(long{area.width} * scale, long{area.height} * scale)},
          {"position", point_json(long{area.x} * scale, long{area.y} * scale)},
          {"workArea",
           {{"position", point_json(long{work.x} * scale, long{work.y} * scale)},
            {"size", size_json(long{work.width} * scale, long{work.height} * scale)}}},
          {"scaleFactor", scale}};
}

json all_monitors() {
  json monitors = json::array();
  GdkDisplay* display = gdk_display_get_default();
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, index)));
  }
  return monitors;
}

// A display may name no primary monitor, and the first one stands in then. With no monitors at all
// the result is null, which monitor_json turns into JSON null.
GdkMonitor* primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The view's top-left corner inside the native window, frame included, in logical units.
GdkPoint view_offset_in_frame(WebWindow& window) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(window.native_view()),
                                   GTK_WIDGET(window.native_window()), 0, 0, &x, &y);
  return {x, y};
}

bool prefers_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  GCharPtr theme;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               theme.out(), nullptr);
  // The preference flag alone is not enough, because a theme can be dark by its name: Adwaita-dark
  // counts as dark even with the flag off. A missing name is read as empty and matches neither
  // ending.
  const std::string name = theme.get() ? theme.get() : "";
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
}

// A query about one window: its answer, computed from the native window.
using WindowQuery = json (*)(WebWindow& window, GtkWindow* native);

// The lambdas capture nothing, which is what lets them convert to plain function pointers. An
// entry's name is also the command name that pages call.
const std::pair<const char*, WindowQuery> window_queries[] = {
    {"title",
     [](WebWindow&, GtkWindow* native) -> json {
       // GTK gives null for a window without a title, and a JSON string must not be built from
       // null.
       const char* title = gtk_window_get_title(native);
       return title ? title : "";
     }},
    {"inner_size",
     [](WebWindow& window, GtkWindow* native) -> json {
       GtkAllocation area;
       gtk_widget_get_allocation(GTK_WIDGET(window.native_view()), &area);
       // A window never shown has laid nothing out yet: its size is the one it will have.
       if (!gtk_widget_get_realized(GTK_WIDGET(native))) {
         gtk_window_get_size(native, &area.width, &area.height);
       }
       return size_json(long{area.width} * scale_of(native), long{area.height} * scale_of(native));
     }},
    {"outer_size",
     [](WebWindow&, GtkWindow* native) -> json {
       int width = 0, height = 0;
       gtk_window_get_size(native, &width, &height);
       // gtk_window_get_size leaves out the window manager's frame, so the frame extents replace
       // that size as soon as there is a native window to ask.
       if (GdkWindow* frame = gtk_widget_get_window(GTK_WIDGET(native))) {
         GdkRectangle extents;
         gdk_window_get_frame_extents(frame, &extents);
         width = extents.width;
         height = extents.height;
       }
       return size_json(long{width} * scale_of(native), long{height} * scale_of(native));
     }},
    {"inner_position",
     [](WebWindow& window, GtkWindow* native) -> json {
       int x = 0, y = 0;
       if (GdkWindow* frame = gtk_widget_get_window(GTK_WIDGET(native))) {
         // This is the native window's origin on the screen. The view may sit further in, for
         // example below a header bar, so its offset is added before scaling: origin 100,80 with
         // offset 0,40 at factor 2 gives 200,240.
         gdk_window_get_origin(frame, &x, &y);
       } else {
         gtk_window_get_position(native, &x, &y);
       }
       const GdkPoint offset = view_offset_in_frame(window);
       return point_json(long{x + offset.x} * scale_of(native),
                         long{y + offset.y} * scale_of(native));
     }},
    {"outer_position",
     [](WebWindow&, GtkWindow* native) -> json {
       int x = 0, y = 0;
       gtk_window_get_position(native, &x, &y);
       return point_json(long{x} * scale_of(native), long{y} * scale_of(native));
     }},
    {"scale_factor",
     [](WebWindow&, GtkWindow* native) -> json { return double(scale_of(native)); }},
    {"is_fullscreen",
     [](WebWindow&, GtkWindow* native) -> json {
       return (state_of(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
     }},
    {"is_maximized",
     [](WebWindow&, GtkWindow* native) -> json { return bool(gtk_window_is_maximized(native)); }},
    {"is_minimized",
     [](WebWindow&, GtkWindow* native) -> json {
       return (state_of(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
     }},
    {"is_focused",
     [](WebWindow&, GtkWindow* native) -> json { return bool(gtk_window_is_active(native)); }},
    {"is_decorated",
     [](WebWindow&, GtkWindow* native) -> json { return bool(gtk_window_get_decorated(native)); }},
    {"is_resizable",
     [](WebWindow&, GtkWindow* native) -> json { return bool(gtk_window_get_resizable(native)); }},
    {"is_maximizable",
     [](WebWindow&, GtkWindow* native) -> json { return bool(gtk_window_get_resizable(native)); }},
    // GTK has no per-window switch for minimising: every normal window can be.
    {"is_minimizable", [](WebWindow&, GtkWindow*) -> json { return true; }},
    {"is_closable",
     [](WebWindow&, GtkWindow* native) -> json { return bool(gtk_window_get_deletable(native)); }},
    {"is_visible",
     [](WebWindow&, GtkWindow* native) -> json {
       return bool(gtk_widget_get_visible(GTK_WIDGET(native)));
     }},
    {"is_enabled",
     [](WebWindow&, GtkWindow* native) -> json {
       return bool(gtk_widget_get_sensitive(GTK_WIDGET(native)));
     }},
    {"is_always_on_top",
     [](WebWindow&, GtkWindow* native) -> json {
       return (state_of(native) & GDK_WINDOW_STATE_ABOVE) != 0;
     }},
    {"theme",
     [](WebWindow&, GtkWindow*) -> json { return prefers_dark_theme() ? "dark" : "light"; }},
    {"current_monitor",
     [](WebWindow&, GtkWindow* native) -> json {
       GdkWindow* frame = gtk_widget_get_window(GTK_WIDGET(native));
       // An unrealized window is on no monitor yet, so the answer is null.
       if (!frame) return nullptr;
       return monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), frame));
     }},
    {"cursor_position",
     [](WebWindow&, GtkWindow* native) -> json {
       GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
       GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
       int x = 0, y = 0;
       // The position is relative to the screen, not to the window, which only supplies the scale
       // factor. Without a pointer device the answer stays 0,0.
       if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
       return point_json(long{x} * scale_of(native), long{y} * scale_of(native));
     }},
};

}  // namespace

void add_window_commands(CommandDispatch& dispatch, GtkApp& app) {
  for (const auto& [name, query] : window_queries) {
    // The handler outlives the loop, so it copies name and query; app is held by reference and
    // must outlive the handler. The inner lambda can capture by reference because with_window
    // either runs it before returning or answers the failure itself.
    dispatch.add(service, name, [&app, name, query](PageCall call) {
      with_window(app, call, name, [&](WebWindow& window, GtkWindow* native) {
        call.reply(Answer::success(query(window, native)));
      });
    });
  }
  dispatch.add(service, "get_all_windows", [&app](PageCall call) {
    json labels = json::array();
    for (WebWindow* window : app.web_windows()) {
      // Windows without a native window are left out, since call_window would not find them
      // either.
      if (window->native_window()) labels.push_back(window->label());
    }
    call.reply(Answer::success(std::move(labels)));
  });
  dispatch.add(service, "available_monitors",
      [](PageCall call) { call.reply(Answer::success(all_monitors())); });
  dispatch.add(service, "primary_monitor",
      [](PageCall call) { call.reply(Answer::success(monitor_json(primary_monitor()))); });
  dispatch.add(service, "monitor_from_point", [](PageCall call) {
    const PageArgs args(call.args, "monitor_from_point");
    auto x = args.number("x");
    if (!x) return call.reply(Answer::failure(x.error()));
    auto y = args.number("y");
    if (!y) return call.reply(Answer::failure(y.error()));
    GdkDisplay* display = gdk_display_get_default();
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, index);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      const double left = double(area.x) * scale, top = double(area.y) * scale;
      // Left and top edges belong to a monitor, right and bottom edges do not: one that is 1920
      // wide at 0 covers x from 0 up to but not including 1920. Each rectangle is scaled by its
      // own monitor's factor, as in monitor_json, so points are compared with the same numbers
      // that pages are given.
      if (x.value() >= left && x.value() < left + double(area.width) * scale &&
          y.value() >= top && y.value() < top + double(area.height) * scale) {
        return call.reply(Answer::success(monitor_json(monitor)));
      }
    }
    // A point outside every monitor is not an error; it gets null.
    call.reply(Answer::success(nullptr));
  });
  // What a double click on a drag region asks for.
  dispatch.add(service, "internal_toggle_maximize", [&app](PageCall call) {
    with_window(app, call, "internal_toggle_maximize", [&](WebWindow&, GtkWindow* native) {
      // A window that cannot be resized is left as it is, in step with is_maximizable, and the
      // call still succeeds.
      if (gtk_window_get_resizable(native)) {
        if (gtk_window_is_maximized(native)) gtk_window_unmaximize(native);
        else gtk_window_maximize(native);
      }
      call.reply(Answer::success());
    });
  });
}

}  // namespace ruvo::gtk
