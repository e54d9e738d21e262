/*
 * Registers the commands a page calls to inspect windows, webviews and monitors, to toggle
 * maximizing and the inspector, to save and restore window geometry, and to end or restart the
 * process. Each registration stores a handler in the dispatch under a key built from its service
 * and command name. When a call arrives, the handler checks its arguments, resolves the target
 * window where it needs one, and answers through the call itself, with a value or a failure. GTK
 * measures in logical units, so sizes and positions are multiplied by the scale factor on their
 * way out and pages see physical pixels.
 */
#include "platform/gtk/window_commands.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {
namespace {

using nlohmann::json;

// The window a call is about: the one its `label` names, else the caller's own.
Result<WebWindow*> target_window(GtkApp& app, const PageCall& call, std::string_view command) {
  std::string label = call.window_label;
  if (call.args.is_object() && call.args.contains("label")) {
    const json& given = call.args["label"];
    // A `label` of null counts as given, so it is refused here and does not fall back to the
    // caller's own window.
    if (!given.is_string()) {
      return failure(invalid_args("label", command, "expected a string"));
    }
    label = given.get<std::string>();
  }
  // The cast is unchecked: it relies on every window the app hands out by label being a WebWindow.
  auto* window = static_cast<WebWindow*>(app.get_window(label));
  // A WebWindow can outlive its GtkWindow, so a label may still be found after GTK has destroyed
  // the window. Refusing both cases here lets callers use the native window without a null check.
  if (!window || !window->native_window()) return failure("window not found: " + label);
  return window;
}

// Returns the argument as a double, so 3 gives 3.0. A numeric string is not converted but refused,
// as are infinity and NaN, which would make the callers' range comparisons meaningless.
Result<double> number_argument(const PageCall& call, const char* key, std::string_view command) {
  if (!call.args.is_object() || !call.args.contains(key)) {
    return failure(invalid_args(key, command, std::string("missing required key ") + key));
  }
  const json& value = call.args[key];
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    return failure(invalid_args(key, command, "expected a number"));
  }
  return value.get<double>();
}

Result<std::int64_t> integer_argument(const PageCall& call, const char* key,
                                      std::string_view command) {
  if (!call.args.is_object() || !call.args.contains(key)) {
    return failure(invalid_args(key, command, std::string("missing required key ") + key));
  }
  const json& value = call.args[key];
  // The JSON library keeps a non-negative integer parsed from text as unsigned and a negative one
  // as signed, so 7 is returned from this branch while -7 goes on to the signed read below.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT64_MAX) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  // A number written as 2.0 is stored as floating point, so it is refused even though its value is
  // whole.
  if (!value.is_number_integer()) return failure(invalid_args(key, command, "expected an integer"));
  return value.get<std::int64_t>();
}

// Reads `flags` as a bit set, where 0 is valid and means no aspect. The test is a range, not a
// mask, so it equals "known flags only" as long as the bits of `all` run from the lowest without a
// gap: were `all` 0b1011, the unknown 0b0100 would pass.
Result<std::uint32_t> aspects_argument(const PageCall& call, std::string_view command) {
  auto flags = integer_argument(call, "flags", command);
  if (!flags) return std::move(flags).take_error();
  // Checked before the cast below, which would otherwise turn a negative number into a large set
  // of bits.
  if (flags.value() < 0 || flags.value() > geometry_aspect::all) {
    return failure(invalid_args("flags", command, "expected a set of window-state flags"));
  }
  return static_cast<std::uint32_t>(flags.value());
}

// A whole number in GTK 3: at 2, one logical unit covers two physical pixels along each axis.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// A window has no GdkWindow until it is realized. Until then the state is empty, so the queries
// built on it (fullscreen, minimized, always on top) answer false.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : GdkWindowState{};
}

// The parameters are long because callers widen a coordinate before multiplying it by the scale,
// so that the product is not computed in int.
json size_json(long width, long height) { return {{"width", width}, {"height", height}}; }
json point_json(long x, long y) { return {{"x", x}, {"y", y}}; }

// Monitors are described in physical pixels.
json monitor_json(GdkMonitor* monitor) {
  // A missing monitor becomes JSON null, so callers can pass on whatever GDK returned without
  // testing it.
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  // Position and size are both scaled by this monitor's own factor: a monitor at x 1920, 1920 by
  // 1080 logical units with scale 2, is reported at x 3840 with size 3840 by 2160. The model may
  // be unknown to GDK, and the name is then null.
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

// GDK may know no primary monitor, as is usual on Wayland; the first one then stands in for it.
// With no monitor at all the result is null, which monitor_json turns into JSON null.
GdkMonitor* primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The view's top-left corner inside the native window, frame included, in logical units.
GdkPoint view_offset_in_frame(WebWindow& window) {
  // The zeros matter: when the widgets are not realized, GTK stores nothing in x and y, and the
  // offset is then (0, 0).
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(window.native_view()),
                                   GTK_WIDGET(window.native_window()), 0, 0, &x, &y);
  return {x, y};
}

// The view's top-left corner inside the window's content area, in logical units.
GdkPoint view_offset_in_content(WebWindow& window) {
  // A title bar set on a GtkWindow is not its bin child, so measuring from the child leaves the
  // bar's height out, unlike view_offset_in_frame.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window.native_window()));
  int x = 0, y = 0;
  if (content) {
    gtk_widget_translate_coordinates(GTK_WIDGET(window.native_view()), content, 0, 0, &x, &y);
  }
  return {x, y};
}

// The theme counts as dark when the setting asks for it or when the theme's name says so, as in
// "Adwaita-dark" or "Adwaita:dark". Without default settings the answer is light.
bool prefers_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  const std::string name = theme ? theme : "";
  // g_object_get returned a copy of the string that belongs to this function; `name` has its own
  // copy by now.
  g_free(theme);
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
}

// A query about one window: its answer, computed from the native window.
using WindowQuery = json (*)(WebWindow& window, GtkWindow* native);

// Each row becomes one command of the "window" service in add_window_queries, with the row's name
// serving as command name and in error messages. A query may rely on `native` and the view being
// there, since with_window has resolved them, but not on the window being realized. The lambdas
// must stay without captures to convert to plain function pointers.
const std::pair<const char*, WindowQuery> window_queries[] = {
    {"title",
     [](WebWindow&, GtkWindow* native) -> json {
       const char* title = gtk_window_get_title(native);
       return title ? title : "";
     }},
    {"inner_size",
     [](WebWindow& window, GtkWindow* native) -> json {
       GtkAllocation area;
       gtk_widget_get_allocation(GTK_WIDGET(window.native_view()), &area);
       // A window never shown has laid nothing out yet: its size is the one it will have.
       if (!gtk_widget_get_realized(GTK_WIDGET(native))) {
         // This replaces the view's allocation with the size of the whole window, still in logical
         // units; the scaling below applies to either.
         gtk_window_get_size(native, &area.width, &area.height);
       }
       return size_json(long{area.width} * scale_of(native), long{area.height} * scale_of(native));
     }},
    {"outer_size",
     [](WebWindow&, GtkWindow* native) -> json {
       int width = 0, height = 0;
       gtk_window_get_size(native, &width, &height);
       // The frame extents include the window manager's decorations, which gtk_window_get_size
       // leaves out. An unrealized window has no GdkWindow to ask, so the plain size stands.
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
         // The origin is that of the window's own GdkWindow on the screen, without the window
         // manager's frame. The view's offset inside it is added before scaling: origin (100, 50)
         // and offset (0, 40) at scale 2 give (200, 180).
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
       // The comparison makes the answer a JSON boolean; the bare flag test would send the page a
       // number.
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
       // A gboolean is an int, so without the conversion the page would receive 1 or 0 in place of
       // true or false.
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
       // Before the window is realized it is on no monitor yet, and the answer is null.
       if (!frame) return nullptr;
       return monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), frame));
     }},
    {"cursor_position",
     [](WebWindow&, GtkWindow* native) -> json {
       GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
       GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
       int x = 0, y = 0;
       // With no seat or no pointer device the position stays (0, 0) and the call still succeeds.
       // The null argument skips the screen, which is not needed.
       if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
       return point_json(long{x} * scale_of(native), long{y} * scale_of(native));
     }},
};

// Registers one command under the prefix, the service and the name joined by "|", so that "window"
// and "title" end in "window|title". `run` is kept for every later call and takes ownership of the
// PageCall, so answering it is up to `run`. The grant entries are dropped, since no handler here
// takes them.
void add(CommandDispatch& dispatch, const std::string& service, const std::string& name,
         std::function<void(PageCall call)> run) {
  dispatch.add_service_command(
      std::string(service_key_prefix) + service + "|" + name,
      [run = std::move(run)](PageCall call, const std::vector<const GrantEntry*>&) {
        run(std::move(call));
      });
}

// Runs `act` on the call's window, answering the failure when there is none.
template <typename Act>
void with_window(GtkApp& app, PageCall& call, const char* command, Act act) {
  // Only the failure is answered here; on success `act` must reply itself. `act` runs before
  // with_window returns, so callers may let it capture the call and their locals by reference.
  auto window = target_window(app, call, command);
  if (!window) return call.reply(Answer::failure(window.error()));
  act(*window.value(), window.value()->native_window());
}

void add_window_queries(CommandDispatch& dispatch, GtkApp& app) {
  for (const auto& [name, query] : window_queries) {
    // `name` and `query` are copied because the handler runs long after this loop has ended; the
    // name's characters are a string literal and stay valid.
    add(dispatch, "window", name, [&app, name, query](PageCall call) {
      with_window(app, call, name, [&](WebWindow& window, GtkWindow* native) {
        call.reply(Answer::success(query(window, native)));
      });
    });
  }
  add(dispatch, "window", "get_all_windows", [&app](PageCall call) {
    json labels = json::array();
    for (WebWindow* window : app.web_windows()) {
      // A window that GTK has destroyed may still be in the app's list; it is left out, in line
      // with target_window, which would not find it either.
      if (window->native_window()) labels.push_back(window->label());
    }
    call.reply(Answer::success(std::move(labels)));
  });
  add(dispatch, "window", "available_monitors",
      [](PageCall call) { call.reply(Answer::success(all_monitors())); });
  add(dispatch, "window", "primary_monitor",
      [](PageCall call) { call.reply(Answer::success(monitor_json(primary_monitor()))); });
  add(dispatch, "window", "monitor_from_point", [](PageCall call) {
    // The point is in physical pixels, like the monitors' reported positions. The arguments are
    // checked in turn, so if both are bad the answer names `x`.
    auto x = number_argument(call, "x", "monitor_from_point");
    if (!x) return call.reply(Answer::failure(x.error()));
    auto y = number_argument(call, "y", "monitor_from_point");
    if (!y) return call.reply(Answer::failure(y.error()));
    GdkDisplay* display = gdk_display_get_default();
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, index);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      const double left = double(area.x) * scale, top = double(area.y) * scale;
      // The right and bottom edges are excluded, so neighbours do not both claim a point: with two
      // monitors 1920 wide side by side at scale 1, x 1919 is on the first and x 1920 on the
      // second.
      if (x.value() >= left && x.value() < left + double(area.width) * scale &&
          y.value() >= top && y.value() < top + double(area.height) * scale) {
        return call.reply(Answer::success(monitor_json(monitor)));
      }
    }
    // A point outside every monitor is a successful call with a null answer, not a failure.
    call.reply(Answer::success(nullptr));
  });
  // What a double click on a drag region asks for.
  add(dispatch, "window", "internal_toggle_maximize", [&app](PageCall call) {
    with_window(app, call, "internal_toggle_maximize", [&](WebWindow&, GtkWindow* native) {
      // The same condition that is_maximizable reports. A window that cannot be resized is left as
      // it is, and the call still succeeds.
      if (gtk_window_get_resizable(native)) {
        if (gtk_window_is_maximized(native)) gtk_window_unmaximize(native);
        else gtk_window_maximize(native);
      }
      call.reply(Answer::success());
    });
  });
}

void add_webview_commands(CommandDispatch& dispatch, GtkApp& app) {
  add(dispatch, "webview", "get_all_webviews", [&app](PageCall call) {
    json webviews = json::array();
    for (WebWindow* window : app.web_windows()) {
      // Each window holds one webview, which carries the window's label.
      if (window->native_window()) {
        webviews.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
      }
    }
    call.reply(Answer::success(std::move(webviews)));
  });
  add(dispatch, "webview", "webview_position", [&app](PageCall call) {
    with_window(app, call, "webview_position", [&](WebWindow& window, GtkWindow* native) {
      // Relative to the window's content area, whereas inner_position gives the view's place on
      // the screen.
      const GdkPoint offset = view_offset_in_content(window);
      call.reply(Answer::success(
          point_json(long{offset.x} * scale_of(native), long{offset.y} * scale_of(native))));
    });
  });
  add(dispatch, "webview", "webview_size", [&app](PageCall call) {
    with_window(app, call, "webview_size", [&](WebWindow& window, GtkWindow* native) {
      GtkAllocation area;
      // Reads the allocation alone; the fallback that inner_size has for an unrealized window is
      // not applied here.
      gtk_widget_get_allocation(GTK_WIDGET(window.native_view()), &area);
      call.reply(Answer::success(
          size_json(long{area.width} * scale_of(native), long{area.height} * scale_of(native))));
    });
  });
  // The inspector opens only in a view whose settings enable developer tools, which the
  // application's views do not; elsewhere the call changes nothing.
  add(dispatch, "webview", "internal_toggle_devtools", [&app](PageCall call) {
    with_window(app, call, "internal_toggle_devtools", [&](WebWindow& window, GtkWindow*) {
      WebKitWebView* view = window.native_view();
      if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        // An inspector shown in a window of its own is not attached but does have a web view, so
        // the second test recognises it as open and lets the toggle close it.
        if (webkit_web_inspector_is_attached(inspector) ||
            webkit_web_inspector_get_web_view(inspector)) {
          webkit_web_inspector_close(inspector);
        } else {
          webkit_web_inspector_show(inspector);
        }
      }
      call.reply(Answer::success());
    });
  });
}

void add_window_state_commands(CommandDispatch& dispatch, GtkApp& app) {
  const std::string service = service_names::window_geometry;
  add(dispatch, service, "filename",
      [](PageCall call) { call.reply(Answer::success(std::string(geometry_file_name))); });
  // No window is looked up and a `label` is not read: the save is asked of the app as a whole, for
  // the chosen aspects.
  add(dispatch, service, "save_window_state", [&app](PageCall call) {
    auto aspects = aspects_argument(call, "save_window_state");
    if (!aspects) return call.reply(Answer::failure(aspects.error()));
    auto saved = app.save_geometry(aspects.value());
    call.reply(saved ? Answer::success() : Answer::failure(saved.error()));
  });
  add(dispatch, service, "restore_state", [&app](PageCall call) {
    // target_window would fall back to the caller's own window, so the label is required here
    // first: a page has to name the window whose geometry it changes.
    if (!call.args.is_object() || !call.args.contains("label")) {
      return call.reply(
          Answer::failure(invalid_args("label", "restore_state", "missing required key label")));
    }
    auto aspects = aspects_argument(call, "restore_state");
    if (!aspects) return call.reply(Answer::failure(aspects.error()));
    with_window(app, call, "restore_state", [&](WebWindow& window, GtkWindow* native) {
      // The app may have no geometry store; nothing is restored then, and the call still succeeds.
      if (const GeometryStore* store = app.geometry_store()) {
        store->restore(native, window.label(), aspects.value());
      }
      call.reply(Answer::success());
    });
  });
}

void add_process_commands(CommandDispatch& dispatch, GtkApp& app) {
  add(dispatch, service_names::process, "exit", [&app](PageCall call) {
    auto code = integer_argument(call, "code", "exit");
    if (!code) return call.reply(Answer::failure(code.error()));
    // The code is narrowed to int below, so the range is checked first: 3000000000 is above
    // 2147483647 and is refused, where a cast would yield a different exit code.
    if (code.value() < INT32_MIN || code.value() > INT32_MAX) {
      return call.reply(Answer::failure(invalid_args("code", "exit", "expected an i32")));
    }
    // The answer goes out before the exit is requested; in the other order the page might never
    // get it. A refused code has returned above and leaves the program running.
    call.reply(Answer::success());
    app.exit(static_cast<int>(code.value()));
  });
  // The same restart as after an installed update.
  add(dispatch, service_names::process, "restart", [&app](PageCall call) {
    // Answered first for the same reason as in `exit`.
    call.reply(Answer::success());
    app.restart({});
  });
}

}  // namespace

// Call this once the app exists, and keep the app alive as long as the dispatch can run commands:
// many of the stored handlers hold it by reference.
void add_window_commands(CommandDispatch& dispatch, GtkApp& app) {
  add_window_queries(dispatch, app);
  add_webview_commands(dispatch, app);
  add_window_state_commands(dispatch, app);
  add_process_commands(dispatch, app);
  // Linux desktops have no snap-layout overlay to show.
  add(dispatch, service_names::title_bar_overlay, "show_snap_overlay",
      [](PageCall call) { call.reply(Answer::success()); });
}

}  // namespace ruvo::gtk
